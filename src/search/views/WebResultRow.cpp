/*
 * Lays out one search result as a column of source line, title and optional snippet, and turns
 * clicks into calls on actions_. WebResultRowRules decides which address opens and which menu
 * entries exist; the row only shows and forwards them. Selection affects painting alone, in
 * snapshot_vfunc, and hovering only the title's underline. The menu's action group and popover are
 * made at the first opening and kept, while the menu model is built anew each time. The popover
 * hangs on the row itself, which is why size_allocate_vfunc has to look after it.
 */
#include "search/views/WebResultRow.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/VeruStyleSheet.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruText.hpp"
#include "search/WebResultRowRules.hpp"
#include "search/views/HighlightedText.hpp"
#include "views/SiteIcon.hpp"

#include <giomm/menu.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/shortcutcontroller.h>

namespace quarn {

namespace {

constexpr float kHighlightOutset = 8;
constexpr float kHighlightRadius = 10;
constexpr double kTitleSize = 18;
constexpr double kSnippetSize = 13.5;

// A missing address and one that does not parse both become nullopt, so the icon receives either a
// parsed, absolute address or none, and always the domain beside it.
std::optional<std::string> faviconAddress(const std::optional<std::string>& favicon) {
    if (!favicon) return std::nullopt;
    auto address = Url::parse(*favicon);
    if (!address) return std::nullopt;
    return address->absoluteString();
}

// The caller picks where the text is cut: the domain loses its end, the breadcrumb its middle, so
// that the start and the last part of the path stay readable.
Gtk::Label& oneLine(const std::string& text, const VeruText::Font& font, VeruText::Style style,
                    Pango::EllipsizeMode ellipsize) {
    auto& label = VeruText::label(text, font, style);
    label.set_single_line_mode(true);
    label.set_ellipsize(ellipsize);
    return label;
}

}  // namespace

// ObjectBase is a virtual base, so this class has to initialise it itself, and the name gives the
// row a GType of its own. `now` is used only for the date in front of the snippet.
WebResultRow::WebResultRow(WebResult result, std::string query, bool isSelected, SearchActions actions, Date now,
                           RemoteImageSource* iconSource)
    : Glib::ObjectBase("QuarnWebResultRow"),
      result_(std::move(result)),
      query_(std::move(query)),
      selected_(isSelected),
      actions_(std::move(actions)) {
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);

    // Source line.
    auto* source = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    icon_ = Gtk::make_managed<SiteIcon>(faviconAddress(result_.favicon), result_.domain, 20, iconSource);
    source->append(*icon_);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    lines->set_valign(Gtk::Align::CENTER);
    lines->set_hexpand(true);
    domain_ = &oneLine(result_.domain, {.size = 12.5, .weight = VeruText::medium}, VeruText::Style::primary,
                       Pango::EllipsizeMode::END);
    breadcrumb_ = &oneLine(WebResultRowRules::breadcrumb(result_.url), {.size = 11}, VeruText::Style::secondary,
                           Pango::EllipsizeMode::MIDDLE);
    lines->append(*domain_);
    lines->append(*breadcrumb_);
    source->append(*lines);
    stack->append(*source);

    // Title, a link.
    title_ = Gtk::make_managed<HighlightedText>(result_.title, query_);
    title_->setFont({.size = kTitleSize});
    title_->add_css_class(VeruStyleSheet::foregroundClass("link"));
    title_->set_xalign(0);
    title_->set_wrap(true);
    // WORD_CHAR breaks inside a word only when the word does not fit on a line by itself, so a
    // long unbroken string cannot force the row wider. Text beyond the second line ends in an
    // ellipsis.
    title_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title_->set_lines(2);
    title_->set_ellipsize(Pango::EllipsizeMode::END);
    titleButton_ = Gtk::make_managed<Gtk::Button>();
    // Assistive technology should announce a link, since a click leads to a page. The role is set
    // while building because GTK refuses a new one once the widget's accessible context is in use.
    g_object_set(titleButton_->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LINK, nullptr);
    titleButton_->add_css_class("veru-plain-button");
    titleButton_->set_child(*title_);
    titleButton_->set_hexpand(true);
    titleButton_->set_halign(Gtk::Align::FILL);
    titleButton_->set_cursor(Gdk::Cursor::create("pointer"));
    titleButton_->signal_clicked().connect([this] { openResult(); });
    stack->append(*titleButton_);

    // Snippet, with the date in front.
    const std::string prefix = WebResultRowRules::datePrefix(result_.publishedDate, now);
    // A date alone is enough for this line: with an empty snippet it shows just the prefix. With
    // neither, snippet_ stays null and the row is shorter.
    if (!result_.snippet.empty() || result_.publishedDate) {
        snippet_ = Gtk::make_managed<HighlightedText>();
        snippet_->setContent(result_.snippet, query_, prefix);
        // The line height works out as 13.5 * 1.2 + 2 = 18.2.
        snippet_->setFont({.size = kSnippetSize, .lineHeight = kSnippetSize * 1.2 + 2});
        VeruText::setStyle(*snippet_, VeruText::Style::secondary);
        snippet_->set_xalign(0);
        snippet_->set_wrap(true);
        snippet_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        snippet_->set_lines(3);
        snippet_->set_ellipsize(Pango::EllipsizeMode::END);
        stack->append(*snippet_);
    }
    setChild(stack);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovering(true); });
    motion->signal_leave().connect([this] { setHovering(false); });
    add_controller(motion);

    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double x, double y) { openMenu(x, y); });
    add_controller(secondary);
    auto keys = Gtk::ShortcutController::create();
    // A key press has no pointer position, so the menu opens at the middle: (300, 45) in a row of
    // 600 by 90.
    auto openAtRow = Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        openMenu(get_width() / 2.0, get_height() / 2.0);
        return true;
    });
    // Either key triggers it. The controller keeps its default local scope, so the focus must be
    // within the row, for instance on the title button.
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Menu|<Shift>F10"), openAtRow));
    add_controller(keys);

    set_name("web-result");
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    // Title and domain together name the group for screen readers, and the snippet serves as its
    // longer description.
    const std::string label = trFormat("%s, %s", {result_.title, result_.domain});
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, result_.snippet.c_str(), -1);
}

// A redraw is enough, as the highlight takes no part in the row's size. An unchanged value causes
// no repaint.
void WebResultRow::setSelected(bool isSelected) {
    if (isSelected == selected_) return;
    selected_ = isSelected;
    queue_draw();
}

void WebResultRow::setHovering(bool hovering) {
    hovering_ = hovering;
    title_->setUnderlined(hovering);
}

// A click does nothing when the result has no usable address or no open action was supplied.
void WebResultRow::openResult() {
    if (auto address = WebResultRowRules::openAddress(result_); address && actions_.open)
        actions_.open(*address, OpenDisposition::current);
}

// An item without a command is a separator. The items are asked for at each opening, and an empty
// list means that no menu appears.
void WebResultRow::openMenu(double x, double y) {
    const auto items = WebResultRowRules::resultMenu(result_, actions_);
    if (items.empty()) return;
    if (!rowActions_) {
        // The menu's commands, made with the first menu: most rows never open one.
        rowActions_ = Gio::SimpleActionGroup::create();
        for (const auto& item : items) {
            if (!item.command) continue;
            const auto command = *item.command;
            // The command is captured by value because `items` ends with this call. track_obj ties
            // the idle callback to the row, so a row destroyed first drops the pending command.
            rowActions_->add_action(std::string(WebResultRowRules::actionName(command)), [this, command] {
                // After the menu has closed; the page may replace this row meanwhile.
                Glib::signal_idle().connect_once(sigc::track_obj(
                    [this, command] {
                        WebResultRowRules::perform(command, result_, actions_,
                                                   [this](const std::string& text) { get_clipboard()->set_text(text); });
                    },
                    *this));
            });
        }
        insert_action_group("row", rowActions_);
    }
    auto model = Gio::Menu::create();
    auto section = Gio::Menu::create();
    // A separator closes the current section and starts the next. Items A, B, separator, C give
    // the sections {A, B} and {C}, the last one being appended after the loop.
    for (const auto& item : items) {
        if (!item.command) {
            model->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        // The "row." prefix must match the name under which the action group was inserted, or the
        // entry finds no action and stays disabled.
        section->append(item.title, "row." + std::string(WebResultRowRules::actionName(*item.command)));
    }
    model->append_section(section);
    if (!menu_) {
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>();
        menu_->set_has_arrow(false);
        // With no arrow and this alignment the menu starts at the point instead of being centred
        // on it.
        menu_->set_halign(Gtk::Align::START);
        menu_->set_parent(*this);
    }
    menu_->set_menu_model(model);
    // The popover's parent is the row, so the point is in the row's coordinates; fractions are cut
    // off, 300.5 becoming 300.
    menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    menu_->popup();
}

// GTK leaves it to the parent of a popover to present it again on allocation; without this an open
// menu would not follow when the row is laid out anew.
void WebResultRow::size_allocate_vfunc(int width, int height, int baseline) {
    VeruBin::size_allocate_vfunc(width, height, baseline);
    if (menu_) menu_->present();
}

void WebResultRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (selected_) {
        // The rectangle starts at (-8, -8) and is 16 larger each way, so a row of 600 by 90 gets a
        // highlight of 616 by 106. It is drawn before the child to lie behind the text, and its
        // colour is resolved at each drawing for the row's current scheme.
        const graphene_rect_t rect = GRAPHENE_RECT_INIT(-kHighlightOutset, -kHighlightOutset,
                                                        static_cast<float>(get_width()) + 2 * kHighlightOutset,
                                                        static_cast<float>(get_height()) + 2 * kHighlightOutset);
        VeruDrawing::fill(snapshot->gobj(), rect, kHighlightRadius,
                          Veru::rowHighlight.resolve(VeruAppearance::schemeOf(*this)));
    }
    // The base class is not called here, so the child has to be drawn explicitly.
    if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
}

}  // namespace quarn
