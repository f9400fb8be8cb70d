/*
 * Builds one video result as a card, with the picture beside the text in a list and above it in a
 * grid. The constructor assembles everything once: the thumbnail with its badges, the text column,
 * the hover tracking and the context menu. Hovering then only toggles the play button, and clicks
 * end in the callbacks of actions_ or in play_. The thumbnail, the title and the menu open the
 * video's page, while the play button and the menu's preview entry call play_. Addresses, texts
 * and menu entries come from VideoResultRules, so this code holds layout and wiring.
 */
#include "search/views/VideoCard.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "search/VideoResultRules.hpp"
#include "search/views/AspectRatioBin.hpp"
#include "search/views/HighlightedText.hpp"
#include "search/views/PictureBorder.hpp"
#include "views/RemoteImage.hpp"
#include "views/window/ViewStyle.hpp"

#include <gdkmm/clipboard.h>
#include <glibmm/main.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>

namespace quarn {

namespace {

// Width in pixels, used in list layout only. A 16:9 picture this wide is about 141 pixels high
// (250 * 9 / 16 = 140.6).
constexpr int kListThumbnailWidth = 250;

// The oversized 999px radii are reduced to fit the box, which gives the platform badge round ends
// and turns the 46 by 46 disc into a circle. Rules that start with .veru-light or .veru-dark
// depend on an ancestor that carries that class.
constexpr const char* kStyle = R"css(
.quarn-video-thumbnail { border-radius: 10px; }
.veru-light .quarn-video-placeholder { background-color: rgba(0, 0, 0, 0.07); }
.veru-dark .quarn-video-placeholder { background-color: rgba(255, 255, 255, 0.077); }
.quarn-video-duration { color: #ffffff; background-color: rgba(0, 0, 0, 0.78); border-radius: 4px; padding: 2px 5px; }
.quarn-video-platform { border-radius: 999px; padding: 2px 6px; }
.veru-light .quarn-video-platform { background-color: rgba(255, 255, 255, 0.62); }
.veru-dark .quarn-video-platform { background-color: rgba(41, 42, 51, 0.62); }
.quarn-video-play-disc { background-color: rgba(0, 0, 0, 0.55); border-radius: 999px;
                         min-width: 46px; min-height: 46px; }
)css";

// Makes a left-aligned label that ends in an ellipsis after `lines` lines. The label fills its
// width, and xalign 0 keeps short text at the left edge of that space.
Gtk::Label& clipped(const std::string& text, const VeruText::Font& font, VeruText::Style style, int lines) {
    Gtk::Label& label = VeruText::label(text, font, style);
    // Titles and descriptions are plain text: with markup on, a "&" or "<" in them would be parsed
    // instead of shown.
    label.set_use_markup(false);
    label.set_xalign(0);
    label.set_halign(Gtk::Align::FILL);
    label.set_ellipsize(Pango::EllipsizeMode::END);
    if (lines == 1) {
        label.set_single_line_mode(true);
    } else {
        // A line limit on a GTK label takes effect only when it both wraps and ellipsizes, so
        // these calls belong together. WORD_CHAR also breaks inside a word too long for the line,
        // such as a bare address.
        label.set_wrap(true);
        label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label.set_lines(lines);
    }
    return label;
}

// Gives the action's name without its group prefix. The names must match those registered in
// buildMenu, or the menu item finds no action. Separators never get this far, as buildMenu handles
// them first.
const char* actionName(VideoResultRules::MenuEntry entry) {
    using Entry = VideoResultRules::MenuEntry;
    switch (entry) {
        case Entry::open: return "open";
        case Entry::openInNewTab: return "open-new-tab";
        case Entry::previewHere: return "preview";
        case Entry::copyLink: return "copy-link";
        case Entry::share: return "share";
        case Entry::separator: return "";
    }
    return "";
}

}  // namespace

// The base box is set up from the isList parameter, because members such as isList_ are
// initialized only after it. The remaining members must be in place before the body runs, since
// thumbnail, textColumn and buildMenu read video_, query_ and isList_.
VideoCard::VideoCard(VideoResult video, std::string query, SearchActions actions, bool isList,
                     std::function<void()> play, RemoteImageSource* images)
    : WidthFirstBox(isList ? Gtk::Orientation::HORIZONTAL : Gtk::Orientation::VERTICAL, isList ? 14 : 9),
      video_(std::move(video)),
      query_(std::move(query)),
      actions_(std::move(actions)),
      isList_(isList),
      play_(std::move(play)) {
    installViewStyle("VideoCard", kStyle);
    set_name("video-card");
    set_valign(Gtk::Align::START);

    auto& thumb = thumbnail(images);
    if (isList_) {
        // A height of -1 sets no minimum, so the fixed width leads and the height follows from the
        // content.
        thumb.set_size_request(kListThumbnailWidth, -1);
        thumb.set_hexpand(false);
        thumb.set_valign(Gtk::Align::START);
    } else {
        thumb.set_hexpand(true);
    }
    append(thumb);
    append(textColumn());

    // The C call takes a variable argument list: the value must be a plain C string and -1 has to
    // end the list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   VideoResultRules::accessibilityLabel(video_).c_str(), -1);

    // The controller sits on the whole card, so the pointer over the text also reveals the play
    // button, and moving from the picture onto that button does not count as leaving.
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovering(true); });
    motion->signal_leave().connect([this] { setHovering(false); });
    add_controller(motion);

    buildMenu();
}

VideoCard::~VideoCard() = default;

Gtk::Widget& VideoCard::thumbnail(RemoteImageSource* images) {
    // The picture is the button; the badges and the play button lie over it as
    // siblings (a button inside a button would never get its click).
    auto& overlay = *Gtk::make_managed<Gtk::Overlay>();
    overlay.add_css_class("quarn-video-thumbnail");
    // Clips the picture and the badges to the rounded corners that the style class gives this
    // overlay.
    overlay.set_overflow(Gtk::Overflow::HIDDEN);
    auto& button = *Gtk::make_managed<Gtk::Button>();
    button.set_name("video-thumbnail");
    button.add_css_class("veru-plain-button");
    button.signal_clicked().connect([this] { openPage(); });

    auto& frame = *Gtk::make_managed<AspectRatioBin>(16.0 / 9.0);

    auto& placeholder = *Gtk::make_managed<Gtk::Overlay>();
    auto& fill = *Gtk::make_managed<Gtk::Box>();
    fill.add_css_class("quarn-video-placeholder");
    placeholder.set_child(fill);
    auto& symbol = *Gtk::make_managed<VeruSymbolView>("play.rectangle", VeruText::title2Size + 5);
    symbol.setColor(Veru::tertiary);
    symbol.set_halign(Gtk::Align::CENTER);
    symbol.set_valign(Gtk::Align::CENTER);
    placeholder.add_overlay(symbol);
    auto& picture = *Gtk::make_managed<RemoteImage>(
        VideoResultRules::thumbnailAddress(video_), placeholder,
        RemoteImage::Options{.contentMode = RemoteImage::ContentMode::fill, .source = images});
    frame.setChild(&picture);
    button.set_child(frame);
    overlay.set_child(button);

    if (auto duration = video_.durationText()) {
        auto& badge = *Gtk::make_managed<Gtk::Label>(*duration);
        badge.set_name("video-duration");
        VeruText::setFont(badge, {.size = 9, .weight = VeruText::semibold, .tabularDigits = true});
        badge.add_css_class("quarn-video-duration");
        badge.set_halign(Gtk::Align::END);
        badge.set_valign(Gtk::Align::END);
        badge.set_margin(6);
        // Lets clicks on the badge fall through to the picture button beneath, so the corner opens
        // the page too.
        badge.set_can_target(false);
        overlay.add_overlay(badge);
    }

    auto& platform = *Gtk::make_managed<Gtk::Label>(video_.platformName());
    platform.set_name("video-platform");
    VeruText::setFont(platform, {.size = 9, .weight = VeruText::semibold});
    platform.add_css_class("quarn-video-platform");
    platform.set_halign(Gtk::Align::START);
    platform.set_valign(Gtk::Align::START);
    platform.set_margin(6);
    platform.set_can_target(false);
    overlay.add_overlay(platform);

    // Without an embed no play button is built and playButton_ is left unset, which is why
    // setHovering tests it.
    if (VideoResultRules::hasEmbed(video_)) {
        auto& play = *Gtk::make_managed<Gtk::Button>();
        play.set_name("video-play");
        play.add_css_class("veru-plain-button");
        auto& disc = *Gtk::make_managed<Gtk::Box>();
        disc.add_css_class("quarn-video-play-disc");
        auto& glyph = *Gtk::make_managed<VeruSymbolView>("play.fill", 18);
        // The disc is dark in both themes, so the glyph is a fixed white instead of a theme color.
        glyph.setColor(DynamicColor::fixed(Rgba::white(1)));
        glyph.set_hexpand(true);
        glyph.set_halign(Gtk::Align::CENTER);
        glyph.set_valign(Gtk::Align::CENTER);
        disc.append(glyph);
        play.set_child(disc);
        play.set_halign(Gtk::Align::CENTER);
        play.set_valign(Gtk::Align::CENTER);
        play.set_tooltip_text(tr("Preview Here"));
        gtk_accessible_update_property(GTK_ACCESSIBLE(play.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       tr("Preview Here").c_str(), -1);
        play.signal_clicked().connect([this] {
            if (play_) play_();
        });
        // Starts hidden and appears only while the pointer is over the card.
        play.set_visible(false);
        playButton_ = &play;
        overlay.add_overlay(play);
    }

    // The border lies inside the rounded corners already: drawn outside the
    // clip, which a software renderer would otherwise apply to it as a mask.
    auto& framed = *Gtk::make_managed<Gtk::Overlay>();
    framed.set_child(overlay);
    // The 10 here equals the 10px border-radius of .quarn-video-thumbnail in kStyle; change both
    // together.
    framed.add_overlay(*Gtk::make_managed<PictureBorder>(10, 1, Veru::hairline));
    return framed;
}

// Stacks the title and, where present, the meta line and the description. A missing part adds no
// widget, so it leaves no gap.
Gtk::Widget& VideoCard::textColumn() {
    auto& column = *Gtk::make_managed<WidthFirstBox>(Gtk::Orientation::VERTICAL, 4);
    column.set_hexpand(true);
    column.set_valign(Gtk::Align::START);

    auto& titleButton = *Gtk::make_managed<Gtk::Button>();
    titleButton.add_css_class("veru-plain-button");
    titleButton.set_halign(Gtk::Align::FILL);
    auto& title = *Gtk::make_managed<HighlightedText>(video_.title, query_);
    title.set_name("video-title");
    title.setFont({.size = isList_ ? 17.0 : 14.5, .weight = VeruText::medium});
    title.add_css_class("veru-fg-link");
    title.set_wrap(true);
    title.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title.set_lines(2);
    title.set_ellipsize(Pango::EllipsizeMode::END);
    title.set_xalign(0);
    title.set_justify(Gtk::Justification::LEFT);
    title.set_halign(Gtk::Align::FILL);
    titleButton.set_child(title);
    titleButton.signal_clicked().connect([this] { openPage(); });
    column.append(titleButton);

    // The current time is read once, when the card is built, so the line does not change while the
    // card stays on screen.
    if (auto meta = VideoResultRules::metaLine(video_, std::chrono::system_clock::now())) {
        auto& line = clipped(*meta, {.size = VeruText::captionSize + 1}, VeruText::Style::secondary, 1);
        line.set_name("video-meta");
        column.append(line);
    }
    if (video_.description) {
        // A list card has room for three lines of description, a grid card for two.
        auto& text = clipped(*video_.description, {.size = 12.5}, VeruText::Style::secondary, isList_ ? 3 : 2);
        text.set_name("video-description");
        column.append(text);
    }
    return column;
}

void VideoCard::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    if (playButton_) playButton_->set_visible(hovering);
}

// Shared by the thumbnail and the title. Without a page address or an open callback the click does
// nothing.
void VideoCard::openPage() {
    if (auto page = VideoResultRules::pageAddress(video_); page && actions_.open)
        actions_.open(*page, OpenDisposition::current);
}

void VideoCard::buildMenu() {
    using Entry = VideoResultRules::MenuEntry;
    const auto entries = VideoResultRules::menuEntries(video_);
    if (entries.empty()) return;
    // Dereferenced without a test, so menuEntries must return an empty list for every video that
    // has no page address.
    const Url page = *VideoResultRules::pageAddress(video_);

    // All five actions are registered whatever the entries are; the entries decide only what the
    // menu lists. The lambdas keep their own copy of page, so the address is not worked out again
    // on activation.
    menuActions_ = Gio::SimpleActionGroup::create();
    menuActions_->add_action("open", [this, page] {
        if (actions_.open) actions_.open(page, OpenDisposition::current);
    });
    menuActions_->add_action("open-new-tab", [this, page] {
        if (actions_.open) actions_.open(page, OpenDisposition::newTab);
    });
    menuActions_->add_action("preview", [this] {
        if (play_) play_();
    });
    // Copies the result's url field as it stands, not the page value that the open and share
    // actions use.
    menuActions_->add_action("copy-link", [this] { get_clipboard()->set_text(video_.url); });
    menuActions_->add_action("share", [this, page] {
        if (actions_.share) actions_.share(page);
    });
    // The group name is the prefix of the menu's action names: "video.open" resolves to "open" in
    // this group.
    insert_action_group("video", menuActions_);

    // The separator splits the menu into two sections.
    menu_ = Gio::Menu::create();
    auto section = Gio::Menu::create();
    // For example, open, openInNewTab, separator, copyLink gives a first section with two items
    // and a second with one.
    for (Entry entry : entries) {
        if (entry == Entry::separator) {
            menu_->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        section->append(VideoResultRules::menuTitle(entry), std::string("video.") + actionName(entry));
    }
    // No separator follows the last entries, so their section is added after the loop.
    menu_->append_section(section);

    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double x, double y) { popupMenu(x, y); });
    add_controller(secondary);
}

void VideoCard::popupMenu(double x, double y) {
    if (!menu_) return;
    // Not a managed widget: the closed handler below detaches and deletes it.
    auto* popover = new Gtk::PopoverMenu(menu_);
    popover->set_name("video-menu");
    popover->set_parent(*this);
    popover->set_has_arrow(false);
    popover->set_pointing_to(Gdk::Rectangle(int(x), int(y), 1, 1));
    popover->signal_closed().connect([popover] {
        // The popover is still emitting its own signal here, so its removal waits for an idle turn
        // of the main loop. It must be unparented before it is deleted.
        Glib::signal_idle().connect_once([popover] {
            popover->unparent();
            delete popover;
        });
    });
    popover->popup();
}

// Takes the bare name, such as "copy-link", without the "video." prefix. Does nothing when
// buildMenu found no entries, since the group was then never created.
void VideoCard::activateMenuAction(const std::string& name) {
    if (menuActions_) menuActions_->activate_action(name);
}

}  // namespace quarn
