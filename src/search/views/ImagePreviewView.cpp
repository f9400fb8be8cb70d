/*
 * Builds a layer that shows one image result: a darkened backdrop as the main child and, over it,
 * a panel with the picture, a scrolling details area and a close button. The widget tree is made
 * once in the constructor, with details() turning the facts from ImageResultRules into labels and
 * buttons. Backdrop, close button, Escape and the two open buttons all go through close_, which
 * may destroy the view, so no member may be touched after that call. The page model is held weakly
 * and serves later only to take the full picture's size.
 */
#include "search/views/ImagePreviewView.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "platform/gtk/SharePopover.hpp"
#include "search/ImageResultRules.hpp"
#include "views/RemoteImage.hpp"
#include "views/window/ViewStyle.hpp"

#include <gdkmm/clipboard.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/shortcutcontroller.h>

#include <algorithm>

namespace quarn {

namespace {

// Bounds of the area the panel is centred in, padding included: the visible panel is at most 1092
// × 732 in the regular layout.
constexpr int kMaxWidth = 1180;
constexpr int kMaxHeight = 820;
constexpr int kDetailsWidth = 320;
constexpr int kCompactDetailsHeight = 260;

// The light and dark panel rules are each written twice, for the scheme class on an ancestor and
// on the panel itself.
constexpr const char* kStyle = R"css(
.quarn-image-preview-backdrop { background-color: rgba(0, 0, 0, 0.62); }
.quarn-image-preview-panel { border-radius: 20px; box-shadow: 0 12px 30px rgba(0, 0, 0, 0.35); }
.veru-light .quarn-image-preview-panel, .veru-light.quarn-image-preview-panel { background-color: #ffffff; }
.veru-dark .quarn-image-preview-panel, .veru-dark.quarn-image-preview-panel { background-color: rgb(20, 22, 28); }
.quarn-image-preview-image { background-color: rgba(0, 0, 0, 0.88); }
.quarn-image-preview-close { padding: 10px; }
)css";

VeruText::Font font(double size, int weight = VeruText::regular) { return {.size = size, .weight = weight}; }

// Text from the search service: plain, wrapped, cut after `lines` (0: no limit).
Gtk::Label& serviceText(const std::string& text, const VeruText::Font& f, VeruText::Style style, int lines) {
    Gtk::Label& label = VeruText::label(text, f, style);
    // Service data may hold "<" or "&"; as plain text these show as they are instead of being
    // parsed as Pango markup.
    label.set_use_markup(false);
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_xalign(0);
    label.set_halign(Gtk::Align::FILL);
    label.set_hexpand(true);
    if (lines == 1) {
        label.set_wrap(false);
        label.set_single_line_mode(true);
        label.set_ellipsize(Pango::EllipsizeMode::END);
    } else if (lines > 0) {
        // The line limit works only together with wrapping or an ellipsis mode: with 3, a long
        // title wraps to three lines and the third ends in an ellipsis. With 0 neither branch runs
        // and the text wraps in full.
        label.set_lines(lines);
        label.set_ellipsize(Pango::EllipsizeMode::END);
    }
    return label;
}

// A symbol and a text side by side, filling the width given.
Gtk::Widget& symbolLabel(const std::string& text, const std::string& symbol, Gtk::Label** labelOut = nullptr,
                         VeruSymbolView** symbolOut = nullptr) {
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    box.set_halign(Gtk::Align::CENTER);
    auto& icon = *Gtk::make_managed<VeruSymbolView>(symbol, 13);
    icon.set_valign(Gtk::Align::CENTER);
    box.append(icon);
    auto& label = *Gtk::make_managed<Gtk::Label>(text);
    box.append(label);
    if (labelOut) *labelOut = &label;
    if (symbolOut) *symbolOut = &icon;
    return box;
}

}  // namespace

// The outer area is clamped and centred first, then the padding comes off each side. For 1400 ×
// 900, regular, the outer area is 1180 × 820 at (110, 40), so the panel is 1092 × 732 at (154,
// 84). For 400 × 700, compact, it is 376 × 676 at (12, 12). In an area smaller than twice the
// padding the size stops at 0 instead of going negative.
Gdk::Rectangle ImagePreviewView::panelFrame(int width, int height, bool compact) {
    const int padding = compact ? 12 : 44;
    const int outerWidth = std::min(width, kMaxWidth);
    const int outerHeight = std::min(height, kMaxHeight);
    return Gdk::Rectangle((width - outerWidth) / 2 + padding, (height - outerHeight) / 2 + padding,
                          std::max(0, outerWidth - 2 * padding), std::max(0, outerHeight - 2 * padding));
}

// `model` must not be null: details() reads it through a reference while the panel is built.
// `image` and `close` are moved into members, so the body has to use image_ and close_. Without a
// size class the comparison gives false and the regular side-by-side layout is used.
ImagePreviewView::ImagePreviewView(ImageResult image, std::shared_ptr<SearchPageModel> model, SearchActions actions,
                                   std::function<void()> close, RemoteImageSource* images,
                                   std::optional<UserInterfaceSizeClass> sizeClass)
    : image_(std::move(image)),
      model_(model),
      actions_(std::move(actions)),
      close_(std::move(close)),
      images_(images),
      compact_(sizeClass == UserInterfaceSizeClass::compact) {
    installViewStyle("ImagePreviewView", kStyle);
    set_name("image-preview");
    set_hexpand(true);
    set_vexpand(true);
    // This is an overlay layer, not a window, so assistive technology has to be told that it is
    // modal; the property itself blocks no input.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_MODAL, TRUE, -1);

    // The backdrop: a click on it closes; a click in the panel never reaches it.
    auto& backdrop = *Gtk::make_managed<Gtk::Box>();
    backdrop.set_name("image-preview-backdrop");
    backdrop.add_css_class("quarn-image-preview-backdrop");
    backdrop.set_hexpand(true);
    backdrop.set_vexpand(true);
    gtk_accessible_update_state(GTK_ACCESSIBLE(backdrop.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    auto click = Gtk::GestureClick::create();
    // The press count keeps a double click from closing twice: its second release arrives with
    // presses == 2 and is ignored.
    click->signal_released().connect([this](int presses, double, double) {
        if (presses == 1 && close_) close_();
    });
    backdrop.add_controller(click);
    backdrop_ = &backdrop;
    set_child(backdrop);

    // The panel: image area and details, the close button at its top-trailing corner.
    auto& panel = *Gtk::make_managed<Gtk::Overlay>();
    panel.set_name("image-preview-panel");
    panel.add_css_class("quarn-image-preview-panel");
    // Clips the children to the panel's rounded corners, which the dark image area would otherwise
    // fill out square.
    panel.set_overflow(Gtk::Overflow::HIDDEN);
    panel_ = &panel;
    auto& content = *Gtk::make_managed<Gtk::Box>(compact_ ? Gtk::Orientation::VERTICAL : Gtk::Orientation::HORIZONTAL, 0);
    panel.set_child(content);

    auto& imageArea = *Gtk::make_managed<Gtk::Box>();
    imageArea.add_css_class("quarn-image-preview-image");
    imageArea.set_hexpand(true);
    imageArea.set_vexpand(true);
    // The thumbnail (usually cached by the tile) stands in until the full image is there.
    auto& spinner = *Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::spinner, 2);
    spinner.set_halign(Gtk::Align::CENTER);
    spinner.set_valign(Gtk::Align::CENTER);
    // Without a thumbnail address the placeholder loads the full image's own address. An address
    // that fails to parse is passed on as no address at all.
    auto stand = Url::parse(image_.thumbnailURL ? *image_.thumbnailURL : image_.imageURL);
    auto& thumbnail = *Gtk::make_managed<RemoteImage>(
        stand ? std::optional(stand->absoluteString()) : std::nullopt, spinner,
        RemoteImage::Options{.contentMode = RemoteImage::ContentMode::fit, .source = images_});
    auto full = Url::parse(image_.imageURL);
    // The placeholders nest: the full picture has the thumbnail as its placeholder, and the
    // thumbnail has the spinner.
    fullImage_ = Gtk::make_managed<RemoteImage>(
        full ? std::optional(full->absoluteString()) : std::nullopt, thumbnail,
        RemoteImage::Options{.contentMode = RemoteImage::ContentMode::fit,
                             .onLoad =
                                 [this](int width, int height) {
                                     if (auto m = model_.lock())
                                         ImageResultRules::previewLoaded(*m, image_, {double(width), double(height)});
                                 },
                             .source = images_});
    fullImage_->set_name("image-preview-image");
    fullImage_->set_hexpand(true);
    fullImage_->set_vexpand(true);
    imageArea.append(*fullImage_);
    content.append(imageArea);

    auto& scroller = *Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller.set_overlay_scrolling(false);
    if (compact_) {
        // The details ask for the height of their content up to 260 and scroll beyond that.
        scroller.set_max_content_height(kCompactDetailsHeight);
        scroller.set_propagate_natural_height(true);
    } else {
        scroller.set_size_request(kDetailsWidth, -1);
        // The details box and its labels expand horizontally, and GTK passes that up to a parent
        // unless the parent sets the flag itself. With false set here, the spare width goes to the
        // picture and the column stays at its requested 320.
        scroller.set_hexpand(false);
    }
    auto& detailsBox = details(*model);
    detailsBox.set_margin(compact_ ? 16 : 20);
    scroller.set_child(detailsBox);
    content.append(scroller);

    auto& closeButton = *Gtk::make_managed<Gtk::Button>();
    closeButton.set_name("image-preview-close");
    closeButton.add_css_class("veru-plain-button");
    closeButton.add_css_class("quarn-image-preview-close");
    auto& closeSymbol = *Gtk::make_managed<VeruSymbolView>("xmark.circle.fill", VeruText::title2Size);
    closeSymbol.setColor(Veru::secondary);
    closeButton.set_child(closeSymbol);
    closeButton.set_halign(Gtk::Align::END);
    closeButton.set_valign(Gtk::Align::START);
    closeButton.set_tooltip_text(tr("Close"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(closeButton.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Close").c_str(), -1);
    closeButton.signal_clicked().connect([this] {
        if (close_) close_();
    });
    panel.add_overlay(closeButton);
    add_overlay(panel);

    // Padded, at most 1180 × 820, centred.
    signal_get_child_position().connect(
        [this](Gtk::Widget* widget, Gdk::Rectangle& allocation) {
            // False leaves any other overlay child to GtkOverlay's own placement. The `false`
            // after the lambda puts this handler ahead of the default one, which would otherwise
            // place the panel first.
            if (widget != panel_) return false;
            allocation = panelFrame(get_width(), get_height(), compact_);
            return true;
        },
        false);

    // Escape wherever the focus is inside the preview; it starts on the close button.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::LOCAL);
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                                  Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                      if (close_) close_();
                                                      return true;
                                                  })));
    add_controller(shortcuts);
    // Focus can't be taken in the constructor, where the button is not yet in a window, so it is
    // grabbed each time the preview is mapped.
    signal_map().connect([&closeButton] { closeButton.grab_focus(); });
}

ImagePreviewView::~ImagePreviewView() = default;

Gtk::Widget& ImagePreviewView::details(const SearchPageModel& model) {
    const auto facts = ImageResultRules::previewDetails(image_, model);

    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    box.set_name("image-preview-details");
    box.set_hexpand(true);
    if (facts.title) {
        auto& title = serviceText(*facts.title, font(VeruText::headlineSize, VeruText::semibold), VeruText::Style::primary, 3);
        title.set_name("image-preview-title");
        box.append(title);
    }
    if (facts.text) {
        auto& text = serviceText(*facts.text, font(VeruText::calloutSize), VeruText::Style::secondary, 6);
        text.set_name("image-preview-text");
        box.append(text);
    }

    auto& rows = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    rows.set_name("image-preview-facts");
    for (const auto& fact : facts.facts) {
        auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto& icon = *Gtk::make_managed<VeruSymbolView>(fact.symbol, VeruText::captionSize + 1);
        icon.setColor(Veru::secondary);
        icon.set_valign(Gtk::Align::START);
        row.append(icon);
        row.append(serviceText(fact.text, font(VeruText::captionSize + 1), VeruText::Style::secondary, fact.oneLine ? 1 : 0));
        rows.append(row);
    }
    box.append(rows);

    auto& buttons = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    buttons.set_margin_top(4);
    if (auto page = facts.sourcePage) {
        auto& open = actionButton("image-preview-open-source", tr("Open Source Page"), "safari", true);
        open.signal_clicked().connect([this, page = *page] {
            // Closing may remove this view: take what is needed first.
            auto actions = actions_;
            auto close = close_;
            if (close) close();
            if (actions.open) actions.open(page, OpenDisposition::current);
        });
        buttons.append(open);
    }
    if (auto address = facts.imageAddress) {
        auto& openImage = actionButton("image-preview-open-image", tr("Open Original Image"), "arrow.up.right.square", false);
        openImage.signal_clicked().connect([this, address = *address] {
            auto actions = actions_;
            auto close = close_;
            if (close) close();
            if (actions.open) actions.open(address, OpenDisposition::newTab);
        });
        buttons.append(openImage);

        auto& pair = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        // Equal halves whatever the titles' lengths, so the switch from "Copy URL" to "Copied"
        // doesn't shift the Save button.
        pair.set_homogeneous(true);
        copyButton_ = &actionButton("image-preview-copy", tr("Copy URL"), "doc.on.doc", false);
        copyButton_->signal_clicked().connect([this] { copyAddress(); });
        pair.append(*copyButton_);
        auto& save = actionButton("image-preview-save", tr("Save"), "square.and.arrow.down", false);
        save.signal_clicked().connect([this] {
            if (actions_.saveImage) actions_.saveImage(image_);
        });
        pair.append(save);
        buttons.append(pair);

        auto& share = actionButton("image-preview-share", tr("Share…"), "square.and.arrow.up", false);
        // The reference to the button stays valid because the handler belongs to that same button
        // and goes with it.
        share.signal_clicked().connect([&share, address = *address] { showSharePopover(share, address); });
        buttons.append(share);
    }
    box.append(buttons);

    if (facts.showsCopyrightNotice) {
        auto& notice = serviceText(tr("Images may be protected by copyright. Check the source page before reusing one."),
                                   font(VeruText::captionSize), VeruText::Style::tertiary, 0);
        notice.set_name("image-preview-notice");
        box.append(notice);
    }
    return box;
}

Gtk::Button& ImagePreviewView::actionButton(const char* name, const std::string& title, const char* symbol,
                                            bool prominent) {
    auto& button = *Gtk::make_managed<Gtk::Button>();
    button.set_name(name);
    button.set_child(symbolLabel(title, symbol));
    button.set_hexpand(true);
    if (prominent) button.add_css_class("suggested-action");
    return button;
}

// Reached only from the copy button's handler, so copyButton_ is set by then. Each click writes
// the clipboard again, since something else may have replaced its content, but the button changes
// just once and keeps "Copied" for the life of the view.
void ImagePreviewView::copyAddress() {
    get_clipboard()->set_text(image_.imageURL);
    if (copied_) return;
    copied_ = true;
    copyButton_->set_child(symbolLabel(tr("Copied"), "checkmark"));
}

}  // namespace quarn
