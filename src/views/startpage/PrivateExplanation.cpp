/*
 * Fills a card once, in the constructor, from a fixed table: each entry becomes a line with a
 * coloured symbol on the left and a title above a wrapping text on the right. Titles and texts are
 * stored as English keys and translated while the line is built, so a card shows the language in
 * force at its creation. No signal is connected and nothing changes afterwards.
 */
#include "views/startpage/PrivateExplanation.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"

#include <gtk/gtk.h>

namespace quarn {

namespace {

constexpr double kRadius = 14;
constexpr int kSpacing = 14;
constexpr int kPadding = 18;
constexpr int kRowSpacing = 12;
constexpr int kTextSpacing = 2;

// The platform's standard green and orange.
constexpr DynamicColor kGreen{{0.204, 0.78, 0.349}, {0.188, 0.82, 0.345}};

struct Row {
    const char* symbol;
    DynamicColor color;
    const char* title;
    const char* text;
};

}  // namespace

PrivateExplanation::PrivateExplanation() : CardView(CardStyle{.cornerRadius = kRadius}) {
    add_css_class("quarn-private-explanation");
    // A local table, so Veru::orange is read when a card is made and not during static
    // initialisation, where its order against this file would be undefined.
    const Row rows[] = {
        {"checkmark.circle.fill", kGreen, "Not kept on this computer",
         "Pages you visit are not added to history. Cookies, cache and site data live in memory only and are "
         "discarded when the last private window closes."},
        {"checkmark.circle.fill", kGreen, "Separate from your normal session",
         "Private windows start signed out everywhere: they do not see the cookies of your regular profile."},
        {"exclamationmark.triangle.fill", Veru::orange, "Not invisible",
         "Websites, your employer or school, and your internet provider can still see your activity. Files you "
         "download and bookmarks you add are kept."},
    };
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kSpacing);
    for (const Row& row : rows) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kRowSpacing);
        line->set_valign(Gtk::Align::START);
        auto* symbol = Gtk::make_managed<VeruSymbolView>(row.symbol, VeruText::title3Size);
        symbol->setColor(row.color);
        symbol->set_valign(Gtk::Align::START);
        // The closing -1 ends the variadic list of states and values; without it GTK would read
        // past the arguments.
        gtk_accessible_update_state(GTK_ACCESSIBLE(symbol->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        line->append(*symbol);

        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kTextSpacing);
        texts->set_hexpand(true);
        const std::string title = tr(row.title);
        const std::string text = tr(row.text);
        auto& titleLabel = VeruText::label(title, {.size = VeruText::headlineSize, .weight = VeruText::semibold});
        auto& textLabel = VeruText::label(text, {.size = VeruText::calloutSize}, VeruText::Style::secondary);
        textLabel.set_wrap(true);
        textLabel.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        // Affects the natural width alone: it is worked out with whole words, while the wrap mode
        // above still lets a long word break when the card is narrower.
        textLabel.set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
        texts->append(titleLabel);
        texts->append(textLabel);
        line->append(*texts);

        // One element: the row speaks its title and text; the labels stay quiet.
        const std::string spoken = title + ", " + text;
        // The third row, for example, is read as "Not invisible, Websites, your employer or
        // school, ...".
        gtk_accessible_update_property(GTK_ACCESSIBLE(line->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(),
                                       -1);
        gtk_accessible_update_state(GTK_ACCESSIBLE(titleLabel.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        gtk_accessible_update_state(GTK_ACCESSIBLE(textLabel.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        column->append(*line);
        // The column owns the line; rows_ just points to it.
        rows_.push_back(line);
    }
    setChild(column);
    setPadding(kPadding, kPadding);
}

}  // namespace quarn
