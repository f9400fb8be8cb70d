/*
 * Builds the card of one peeked link, with a content area on top and a row of action buttons below
 * it. The constructor makes the buttons once, then subscribes to the model and draws the state it
 * already holds. Each later state change empties the content area and fills it again with a
 * loading skeleton, a notice or the loaded preview, while the buttons stay as they are. All of
 * these show the site of the address that was asked for; a preview that ended on another site gets
 * an extra line naming it.
 */
#include "views/panels/PeekCard.hpp"

#include "base/I18n.hpp"
#include "base/Text.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruChip.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruTintedText.hpp"
#include "tabs/SafetyRules.hpp"
#include "views/RemoteImage.hpp"
#include "views/SkeletonBlock.hpp"
#include "views/window/ViewStyle.hpp"

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

namespace quarn {

namespace {

// Applied around the texts of every state. The preview image is placed outside it, so the picture
// reaches the card's edges.
constexpr int kInset = 14;
constexpr double kImageHeight = 150;
constexpr double kDisabledOpacity = 0.35;
// The second accent colour, tinting the kind chip.
constexpr DynamicColor kKindTint = DynamicColor::fixed(Veru::cyan);

constexpr const char* kStyle = R"css(
.quarn-peek-divider { min-height: 1px; }
.quarn-peek-action { padding: 0; min-height: 42px; }
)css";

VeruText::Font font(double size, int weight, VeruText::Family family = VeruText::Family::system) {
    VeruText::Font f;
    f.size = size;
    f.weight = weight;
    f.family = family;
    return f;
}

void inset(Gtk::Widget& widget, int value) {
    widget.set_margin_start(value);
    widget.set_margin_end(value);
    widget.set_margin_top(value);
    widget.set_margin_bottom(value);
}

// Page text: plain, wrapped, cut after `lines`.
Gtk::Label& pageText(const std::string& text, const VeruText::Font& f, VeruText::Style style, int lines) {
    // Markup is off so that a title holding "<b>" or "&" appears letter for letter and is not
    // parsed by Pango. WORD_CHAR breaks between words where it can, and inside a word that is
    // wider than the card, such as a long address. A `lines` of -1 sets no limit.
    Gtk::Label& label = VeruText::label(text, f, style);
    label.set_use_markup(false);
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_lines(lines);
    label.set_ellipsize(Pango::EllipsizeMode::END);
    label.set_xalign(0);
    label.set_halign(Gtk::Align::FILL);
    return label;
}

// The quotation bar beside the excerpt: a capsule in the accent gradient, top to bottom.
class QuoteBar : public Gtk::DrawingArea {
public:
    // Only the width is requested. The height comes from the row the bar stands in, so the bar
    // grows with the excerpt beside it.
    QuoteBar() {
        set_size_request(3, -1);
        set_draw_func([](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
            const auto& gradient = Veru::accentGradient();
            // The gradient runs over the height handed to this draw, so its last colour lands at
            // the bottom whatever the length of the excerpt.
            auto pattern = Cairo::LinearGradient::create(0, 0, 0, height);
            for (size_t i = 0; i < gradient.colors.size(); ++i) {
                const auto& c = gradient.colors[i];
                pattern->add_color_stop_rgba(gradient.stopOffset(i), c.red, c.green, c.blue, c.alpha);
            }
            // The capsule is half a pixel narrower than the 3 requested. With r = 1.25 and a
            // height of 40, the first arc turns over the top around y = 1.25 and the second under
            // the bottom around y = 38.75; cairo joins them with the right side, and close_path
            // adds the left one.
            const double w = 2.5, r = w / 2;
            cr->begin_new_sub_path();
            cr->arc(r, r, r, M_PI, 0);
            cr->arc(r, height - r, r, 0, M_PI);
            cr->close_path();
            cr->set_source(pattern);
            cr->fill();
            (void)width;
        });
    }
};

// Addresses without a host, such as "about:blank", are shown whole so that the site line is not
// left blank.
std::string hostOrAddress(const Url& url) { return url.host().empty() ? url.absoluteString() : url.host(); }

}  // namespace

PeekCard::PeekCard(std::shared_ptr<PeekModel> model, std::vector<VeruMenuItem> actions, double width,
                   RemoteImageSource* images)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      model_(std::move(model)),
      actions_(std::move(actions)),
      width_(width),
      images_(images),
      content_(Gtk::Orientation::VERTICAL, 0) {
    installViewStyle("PeekCard", kStyle);
    set_name("peek-card");
    add_css_class("quarn-peek-card");
    // A minimum width, with any fraction dropped; -1 leaves the height to the content.
    set_size_request(static_cast<int>(width_), -1);
    set_halign(Gtk::Align::START);
    append(content_);

    if (!actions_.empty()) {
        auto& divider = *Gtk::make_managed<Gtk::Box>();
        divider.add_css_class("quarn-peek-divider");
        divider.add_css_class("veru-bg-hairline");
        append(divider);

        auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
        // Gives the buttons equal widths however long their titles are; actionLabel shortens a
        // title that does not fit.
        row.set_homogeneous(true);
        row.set_margin_start(6);
        row.set_margin_end(6);
        row.set_margin_top(4);
        row.set_margin_bottom(4);
        for (const auto& item : actions_) {
            auto& button = *Gtk::make_managed<Gtk::Button>();
            button.set_child(actionLabel(item));
            button.add_css_class("quarn-peek-action");
            button.set_name("peek-" + item.id);
            button.set_tooltip_text(item.title);
            button.set_hexpand(true);
            // The button's child is a box, not a plain label, so its accessible name is set by
            // hand. The trailing -1 ends the variable argument list and must stay.
            gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, item.title.c_str(), -1);
            VeruPressStyle{0.92, VeruHaptics::Kind::tap}.apply(button);
            button.set_sensitive(item.isEnabled);
            button.set_opacity(item.isEnabled ? 1 : kDisabledOpacity);
            // The handler keeps its own copy of the action and refers neither to the card nor to
            // the list. An item without an action still gets a button, whose click does nothing.
            button.signal_clicked().connect([action = item.action] {
                if (action) action();
            });
            row.append(button);
        }
        append(row);
    }

    // The observer covers later changes only from here on, so the direct call draws the state the
    // model is in now. Both come last because showState fills content_, which has to be set up
    // first.
    stateConnection_ = model_->state.observe([this](const PeekModel::State&) { showState(); });
    showState();
}

// The model is shared and can outlive the card. The observer holds a bare `this`, which sigc does
// not track, so it has to be cut here or a later state change would call into a destroyed card.
PeekCard::~PeekCard() { stateConnection_.disconnect(); }

// Returns a managed widget, so the caller must put it into a parent, which then owns it. The same
// holds for siteLine, notice and loaded.
Gtk::Widget& PeekCard::actionLabel(const VeruMenuItem& item) {
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    box.set_valign(Gtk::Align::CENTER);
    box.set_halign(Gtk::Align::FILL);
    auto& symbol = *Gtk::make_managed<VeruSymbolView>(item.symbol, 14);
    symbol.set_halign(Gtk::Align::CENTER);
    box.append(symbol);
    Gtk::Label& title = VeruText::label(item.title, font(9.5, VeruText::medium));
    title.set_xalign(0.5);
    title.set_halign(Gtk::Align::CENTER);
    title.set_ellipsize(Pango::EllipsizeMode::END);
    title.set_single_line_mode(true);
    box.append(title);
    return box;
}

Gtk::Widget& PeekCard::siteLine() const {
    auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    row.add_css_class("quarn-peek-site");
    // Judges the address that was asked for, not the one the preview ended on. Only "https" gets
    // the lock; "http" and every other scheme get the orange warning.
    const bool secure = model_->url.scheme() == "https";
    auto& symbol = *Gtk::make_managed<VeruSymbolView>(secure ? "lock.fill" : "exclamationmark.triangle.fill", 9.5);
    symbol.set_name(secure ? "peek-site-lock" : "peek-site-warning");
    symbol.setColor(secure ? Veru::secondary : Veru::orange);
    symbol.set_valign(Gtk::Align::CENTER);
    row.append(symbol);
    Gtk::Label& host = VeruText::label(hostOrAddress(model_->url), font(11.5, VeruText::medium),
                                       VeruText::Style::secondary);
    host.set_name("peek-site-host");
    // Cut in the middle, so both the start of a long host and its ending, where the registrable
    // domain stands, remain readable.
    host.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    host.set_single_line_mode(true);
    row.append(host);
    return row;
}

// `title` and `message` are passed as untranslated English and go through tr() here, so callers
// must not translate them first.
Gtk::Widget& PeekCard::notice(const char* title, const char* message) const {
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    inset(box, kInset);
    box.append(siteLine());
    Gtk::Label& heading = VeruText::label(tr(title), font(14, VeruText::semibold));
    heading.set_name("peek-title");
    box.append(heading);
    Gtk::Label& body = pageText(tr(message), font(12.5, VeruText::regular), VeruText::Style::secondary, -1);
    // Undoes the ellipsis that pageText sets: a notice is the card's own text and is to be read in
    // full.
    body.set_ellipsize(Pango::EllipsizeMode::NONE);
    box.append(body);
    return box;
}

Gtk::Widget& PeekCard::loaded(const LinkPreview& preview) const {
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    if (preview.imageURL) {
        auto& placeholder = *Gtk::make_managed<Gtk::Box>();
        placeholder.add_css_class("veru-bg-subtle-fill");
        RemoteImage::Options options;
        options.contentMode = RemoteImage::ContentMode::fill;
        options.source = images_;
        auto& image = *Gtk::make_managed<RemoteImage>(preview.imageURL->absoluteString(), placeholder, options);
        image.set_name("peek-image");
        image.set_size_request(static_cast<int>(width_), static_cast<int>(kImageHeight));
        image.set_overflow(Gtk::Overflow::HIDDEN);
        // The picture is hidden from assistive technology, as it has no description to offer;
        // title and summary carry the content. The call's argument list ends with -1.
        gtk_accessible_update_state(GTK_ACCESSIBLE(image.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        box.append(image);
    }

    auto& details = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    inset(details, kInset);
    box.append(details);

    // The site name is lowercased before it is compared with the host: "Example.com" on
    // example.com is left out as a repetition, while "Example News" is shown.
    auto& header = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header.append(siteLine());
    // A site name is worth showing only when it says more than the host.
    if (!preview.siteName.empty() && text::toLower(preview.siteName) != model_->url.host()) {
        Gtk::Label& site = VeruText::label("· " + preview.siteName, font(11.5, VeruText::regular),
                                           VeruText::Style::tertiary);
        site.set_name("peek-site-name");
        site.set_single_line_mode(true);
        site.set_ellipsize(Pango::EllipsizeMode::END);
        header.append(site);
    }
    // An empty box that takes the spare width and so pushes the kind chip to the trailing edge.
    auto& spacer = *Gtk::make_managed<Gtk::Box>();
    spacer.set_hexpand(true);
    header.append(spacer);
    // Stays null for an ordinary page, which then gets no chip.
    const char* kind = nullptr;
    switch (preview.content) {
        case LinkPreview::Content::page: break;
        case LinkPreview::Content::pdf: kind = "PDF"; break;
        case LinkPreview::Content::image: kind = "Image"; break;
        case LinkPreview::Content::other: kind = "File"; break;
    }
    if (kind) {
        // "PDF" is the same in every language and skips translation; the other two kinds are
        // looked up.
        const std::string text = preview.content == LinkPreview::Content::pdf ? std::string(kind) : tr(kind);
        auto& chip = *Gtk::make_managed<VeruChip>(text, std::nullopt, kKindTint, false);
        chip.set_name("peek-kind");
        header.append(chip);
    }
    details.append(header);

    const std::string& askedHost = preview.url.host();
    const std::string& finalHost = preview.finalURL.host();
    if (!askedHost.empty() && !finalHost.empty() && registrableDomain(askedHost) != registrableDomain(finalHost)) {
        auto& leads = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        leads.set_name("peek-leads-to");
        auto& arrow = *Gtk::make_managed<VeruSymbolView>("arrow.turn.down.right", VeruText::captionSize);
        arrow.setColor(Veru::orange);
        leads.append(arrow);
        leads.append(*Gtk::make_managed<VeruTintedText>(trFormat("Leads to %s", {finalHost}),
                                                         font(VeruText::captionSize, VeruText::medium), Veru::orange));
        details.append(leads);
    }

    // Falls back from the page's title to the text of the link, then to the address. An untitled
    // PDF linked as "Annual report" is therefore headed "Annual report".
    const std::string& title =
        !preview.title.empty() ? preview.title
                               : (!model_->linkText.empty() ? model_->linkText : model_->url.absoluteString());
    Gtk::Label& titleLabel = pageText(title, font(15, VeruText::semibold), VeruText::Style::primary, 3);
    titleLabel.set_name("peek-title");
    details.append(titleLabel);

    if (!preview.summary.empty()) {
        Gtk::Label& summary = pageText(preview.summary, font(12.5, VeruText::regular), VeruText::Style::secondary, 4);
        summary.set_name("peek-summary");
        details.append(summary);
    }
    // An excerpt that merely repeats the summary is dropped. Without a summary it may use 7 lines
    // instead of 4, taking up some of the room left free.
    if (!preview.excerpt.empty() && preview.excerpt != preview.summary) {
        auto& quote = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
        quote.set_name("peek-excerpt");
        quote.set_margin_top(2);
        quote.append(*Gtk::make_managed<QuoteBar>());
        Gtk::Label& excerpt = pageText(preview.excerpt, font(12, VeruText::regular, VeruText::Family::serif),
                                       VeruText::Style::secondary, preview.summary.empty() ? 7 : 4);
        // The bar takes 3 pixels, so a margin of 6 starts the text 9 pixels from the bar's leading
        // edge.
        excerpt.set_margin_start(9 - 3);
        excerpt.set_hexpand(true);
        quote.append(excerpt);
        details.append(quote);
    }
    return box;
}

// Rebuilds the content from nothing, so no widget of an earlier state may be kept by pointer
// elsewhere. Only content_ is emptied; the divider and the action row are its siblings and
// survive.
void PeekCard::showState() {
    while (Gtk::Widget* child = content_.get_first_child()) content_.remove(*child);
    const auto& state = model_->state();
    switch (state.phase) {
        case PeekModel::Phase::loading: {
            auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 9);
            box.set_name("peek-loading");
            inset(box, kInset);
            box.append(siteLine());
            // Placeholder bars for a heading and two lines of text. A bar with a width keeps it
            // and sits at the start; the one without stretches across the card.
            for (auto [height, width] : {std::pair<double, std::optional<double>>{15, 230}, {11, std::nullopt}, {11, 260}}) {
                auto& block = *Gtk::make_managed<SkeletonBlock>(height, width, 5);
                block.set_halign(width ? Gtk::Align::START : Gtk::Align::FILL);
                box.append(block);
            }
            box.append(*Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::line, 2,
                                                                 tr("Loading preview")));
            content_.append(box);
            break;
        }
        case PeekModel::Phase::failed:
            content_.append(notice("No preview available",
                                   "The site did not answer or does not allow previews. You can still open the link."));
            break;
        case PeekModel::Phase::refused:
            content_.append(notice("Preview not shown", "Links to this device or the local network are not previewed."));
            break;
        case PeekModel::Phase::loaded:
            // Dereferences the preview unchecked, so the model must have set it before it enters
            // the loaded phase.
            content_.append(loaded(*state.preview));
            break;
    }
}

}  // namespace quarn
