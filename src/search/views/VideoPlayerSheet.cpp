/*
 * Builds a modal window around one video and takes it down again in a fixed order. The constructor
 * lays out the header and adds the player below it only when the video has an embed address that
 * parses. Open Page, Done, Escape and the window's own close request all end in dismiss(), which
 * does its work once, guarded by dismissed_. A sheet made by present() owns itself and is deleted
 * from an idle callback after dismissal, while one constructed directly stays its creator's to
 * delete.
 */
#include "search/views/VideoPlayerSheet.hpp"

#include "base/I18n.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "platform/gtk/SharePopover.hpp"
#include "platform/webkit/EmbeddedPlayer.hpp"
#include "search/VideoResultRules.hpp"
#include "views/window/ViewStyle.hpp"

#include <glibmm/main.h>
#include <gtkmm/aspectframe.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/shortcutcontroller.h>

namespace quarn {

namespace {

constexpr const char* kStyle = R"css(
.quarn-video-player-area, .quarn-video-player-area > aspectframe { background-color: #000000; }
)css";

// Markup is off so that a title containing "&" or "<" shows as written. Ellipsizing lets the label
// shrink below the width of its text, so a long title does not widen the window.
Gtk::Label& oneLine(const std::string& text, const VeruText::Font& font, VeruText::Style style) {
    Gtk::Label& label = VeruText::label(text, font, style);
    label.set_use_markup(false);
    label.set_single_line_mode(true);
    label.set_ellipsize(Pango::EllipsizeMode::END);
    return label;
}

}  // namespace

VideoPlayerSheet::VideoPlayerSheet(Gtk::Window& parent, VideoResult video, SearchActions actions)
    : video_(std::move(video)), actions_(std::move(actions)) {
    installViewStyle("VideoPlayerSheet", kStyle);
    set_name("video-player-sheet");
    set_transient_for(parent);
    set_modal(true);
    set_destroy_with_parent(true);
    set_title(video_.title);
    set_size_request(kMinimumWidth, -1);
    VeruAppearance::followSystem(*this);

    auto& column = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);

    auto& header = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    header.set_margin(12);
    auto& titles = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    titles.set_hexpand(true);  // the flexible space after the titles
    auto& title = oneLine(video_.title, {.size = VeruText::headlineSize, .weight = VeruText::semibold},
                          VeruText::Style::primary);
    title.set_name("video-sheet-title");
    titles.append(title);
    auto& subtitle = oneLine(VideoResultRules::sheetSubtitle(video_), {.size = VeruText::captionSize},
                             VeruText::Style::secondary);
    subtitle.set_name("video-sheet-subtitle");
    titles.append(subtitle);
    header.append(titles);

    // Without a usable page address there is nothing to open or share, so the header goes straight
    // from the titles to Done.
    if (auto page = VideoResultRules::pageAddress(video_)) {
        auto& open = *Gtk::make_managed<Gtk::Button>(tr("Open Page"));
        open.set_name("video-sheet-open-page");
        open.set_valign(Gtk::Align::CENTER);
        open.signal_clicked().connect([this, page = *page] {
            // A local copy, so that the call after dismiss() does not read the member. Dismissing
            // first means the player is already emptied and the sheet hidden when the page opens.
            auto actions = actions_;
            dismiss();
            if (actions.open) actions.open(page, OpenDisposition::current);
        });
        header.append(open);

        auto& share = *Gtk::make_managed<Gtk::Button>();
        share.set_name("video-sheet-share");
        share.set_valign(Gtk::Align::CENTER);
        share.set_child(*Gtk::make_managed<VeruSymbolView>("square.and.arrow.up", 14));
        share.set_tooltip_text(tr("Share…"));
        // The button shows only a symbol, so its name for screen readers has to be given here; -1
        // ends the property list.
        gtk_accessible_update_property(GTK_ACCESSIBLE(share.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       tr("Share…").c_str(), -1);
        share.signal_clicked().connect([&share, page = *page] { showSharePopover(share, page); });
        header.append(share);
    }

    auto& done = *Gtk::make_managed<Gtk::Button>(tr("Done"));
    done.set_name("video-sheet-done");
    done.set_valign(Gtk::Align::CENTER);
    done.signal_clicked().connect([this] { dismiss(); });
    header.append(done);
    column.append(header);

    // Escape is Done's, wherever the focus is (the player's page included).
    auto shortcuts = Gtk::ShortcutController::create();
    // The capture phase runs from the window down to the focused widget, so Escape arrives here
    // before the player could consume it.
    shortcuts->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                                  Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                      dismiss();
                                                      return true;
                                                  })));
    add_controller(shortcuts);
    signal_close_request().connect(
        [this] {
            // The trailing `false` connects this ahead of the default handler, and returning true
            // stops the close there, so hiding and deletion are left to dismiss().
            dismiss();
            return true;
        },
        false);

    int height = -1;
    // When this fails, player_ stays null and the height stays -1, which lets the window take its
    // natural height.
    if (video_.embedURL && Url::parse(*video_.embedURL)) {
        auto& area = *Gtk::make_managed<Gtk::Box>();
        area.set_name("video-sheet-player-area");
        area.add_css_class("quarn-video-player-area");
        area.set_hexpand(true);
        area.set_vexpand(true);
        // The last argument makes the frame keep the given ratio instead of the child's own; 0.5
        // and 0.5 centre it, leaving the black area visible around it.
        auto& frame = *Gtk::make_managed<Gtk::AspectFrame>(0.5, 0.5, 16.0 / 9.0, false);
        frame.set_hexpand(true);
        frame.set_vexpand(true);
        // An address that fails the player's own check leaves it empty: a black 16:9 area.
        player_ = Gtk::make_managed<EmbeddedPlayer>(*video_.embedURL);
        frame.set_child(*player_);
        area.append(frame);
        column.append(area);
        // Multiplying first matters in integer arithmetic: 900 * 9 / 16 is 506, and with 64 added
        // the height is 570, while 9 / 16 alone would be 0.
        height = kIdealWidth * 9 / 16 + 64;
    }
    set_default_size(kIdealWidth, height);
    set_child(column);
}

// The player empties its page as it goes, also when the sheet goes with its parent window.
VideoPlayerSheet::~VideoPlayerSheet() = default;

// The returned reference is good until the idle callback that follows dismissal; the caller must
// not delete the sheet.
VideoPlayerSheet& VideoPlayerSheet::present(Gtk::Window& parent, VideoResult video, SearchActions actions) {
    auto* sheet = new VideoPlayerSheet(parent, std::move(video), std::move(actions));
    sheet->ownsItself_ = true;
    // Qualified because the static present() of this class hides the inherited one.
    sheet->Gtk::Window::present();
    return *sheet;
}

// The flag is set before anything else, so a handler of the signal that calls dismiss() again
// returns at once. Handlers must leave the sheet alive, as ownsItself_ is read after they return.
void VideoPlayerSheet::dismiss() {
    if (dismissed_) return;
    dismissed_ = true;
    if (player_) player_->dismantle();
    hide();
    dismissed.emit();
    // Deletion waits for the main loop because dismiss() usually runs inside a signal of the
    // sheet's own button or controller, which must finish first.
    if (ownsItself_) Glib::signal_idle().connect_once([this] { delete this; });
}

}  // namespace quarn
