/*
 * Lays out a tab's thumbnail, title, site and suspended row in a column and fills them from the
 * tab's present state. The constructor sets the widgets up once, ties the tab's title, address,
 * thumbnail and web view signals to refresh, and calls it for the first values. Whichever signal
 * fires, refresh reads everything again and hides the parts that have nothing to show.
 */
#include "views/window/TabPreview.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "platform/gtk/TextureImage.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/TabChipModel.hpp"

#include <gdkmm/texture.h>

namespace quarn {

namespace {

constexpr int kWidth = 280;
constexpr int kPadding = 10;
constexpr int kSpacing = 6;
constexpr int kThumbnailWidth = 260;
constexpr int kThumbnailHeight = 150;

constexpr const char* kStyle = R"css(
.quarn-tab-preview-thumbnail { border-radius: 6px; }
)css";

}  // namespace

TabPreview::TabPreview(std::shared_ptr<BrowserTab> tab)
    : Gtk::Box(Gtk::Orientation::VERTICAL, kSpacing), tab_(std::move(tab)), suspended_(Gtk::Orientation::HORIZONTAL, 4) {
    installViewStyle("TabPreview", kStyle);
    add_css_class("quarn-tab-preview");
    set_margin(kPadding);
    // The margin lies outside the requested width: 280 - 2 * 10 = 260, which is also the
    // thumbnail's width.
    set_size_request(kWidth - 2 * kPadding, -1);
    set_halign(Gtk::Align::START);

    // The thumbnail fills its frame, cut from the top, with rounded corners.
    thumbnailFrame_.add_css_class("quarn-tab-preview-thumbnail");
    // Without clipping, the picture would paint over the frame's rounded corners.
    thumbnailFrame_.set_overflow(Gtk::Overflow::HIDDEN);
    thumbnailFrame_.set_size_request(kThumbnailWidth, kThumbnailHeight);
    thumbnailFrame_.set_halign(Gtk::Align::START);
    thumbnail_.set_content_fit(Gtk::ContentFit::COVER);
    thumbnail_.set_can_shrink(true);
    thumbnail_.set_valign(Gtk::Align::START);
    thumbnail_.set_hexpand(true);
    thumbnail_.set_vexpand(true);
    thumbnailFrame_.append(thumbnail_);
    append(thumbnailFrame_);

    VeruText::setFont(title_, {.size = VeruText::calloutSize, .weight = VeruText::medium});
    title_.set_xalign(0);
    title_.set_wrap(true);
    // A word longer than the line is broken between characters, and text beyond the second line
    // ends in an ellipsis.
    title_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title_.set_lines(2);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.set_max_width_chars(1);  // the box's width decides
    title_.set_hexpand(true);
    append(title_);

    VeruText::setFont(site_, {.size = VeruText::captionSize});
    VeruText::setStyle(site_, VeruText::Style::secondary);
    site_.set_xalign(0);
    site_.set_single_line_mode(true);
    site_.set_ellipsize(Pango::EllipsizeMode::END);
    site_.set_max_width_chars(1);
    site_.set_hexpand(true);
    append(site_);

    auto* moon = Gtk::make_managed<VeruSymbolView>("moon.zzz", VeruText::captionSize);
    moon->setColor(Veru::secondary);
    suspended_.append(*moon);
    suspended_.append(VeruText::label(TabChipModel::suspendedText(), {.size = VeruText::captionSize},
                                      VeruText::Style::secondary));
    append(suspended_);

    auto refresh = [this](const auto&) { this->refresh(); };
    // The tab is shared and may outlive the preview, so the tracked slots end their connections
    // with it.
    tab_->title.signalChanged().connect(sigc::track_obj(refresh, *this));
    tab_->url.signalChanged().connect(sigc::track_obj(refresh, *this));
    tab_->thumbnail.signalChanged().connect(sigc::track_obj(refresh, *this));
    tab_->webView.signalChanged().connect(sigc::track_obj(refresh, *this));
    this->refresh();
}

bool TabPreview::showsThumbnail() const { return thumbnailFrame_.get_visible(); }

void TabPreview::refresh() {
    // The cast gives null both for a missing thumbnail and for an image of another kind; either
    // way the picture is emptied and its frame hidden.
    auto* image = dynamic_cast<const TextureImage*>(tab_->thumbnail().get());
    // The true makes the wrapper take a reference of its own instead of using up the image's.
    thumbnail_.set_paintable(image ? Glib::wrap(image->texture(), true) : Glib::RefPtr<Gdk::Texture>());
    thumbnailFrame_.set_visible(image != nullptr);

    title_.set_text(tab_->displayTitle());
    const auto site = TabChipModel::previewSite(*tab_);
    site_.set_text(site.value_or(""));
    // Hiding an absent site also saves the box's spacing, which an empty label would still take.
    site_.set_visible(site.has_value());
    suspended_.set_visible(tab_->isSuspended());
}

}  // namespace quarn
