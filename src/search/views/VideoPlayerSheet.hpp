#pragma once

#include "search/SearchActions.hpp"
#include "search/VideoResult.hpp"

#include <gtkmm/button.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

namespace quarn {

class EmbeddedPlayer;

// The window-modal sheet that plays one video in place: a header with the
// title, "Open Page", a share button and "Done" (also Escape), over the
// platform's player at 16:9 on black. Closing it empties the player first, so
// that the sound stops at once. Widget names: "video-sheet-open-page",
// "video-sheet-share", "video-sheet-done", "video-sheet-player-area".
class VideoPlayerSheet : public Gtk::Window {
public:
    static constexpr int kMinimumWidth = 720;
    static constexpr int kIdealWidth = 900;

    VideoPlayerSheet(Gtk::Window& parent, VideoResult video, SearchActions actions);
    ~VideoPlayerSheet() override;

    // Shows a sheet over `parent` that deletes itself once dismissed.
    static VideoPlayerSheet& present(Gtk::Window& parent, VideoResult video, SearchActions actions);

    // Empties the player, hides the sheet and tells signalDismissed. Once only.
    void dismiss();
    bool isDismissed() const { return dismissed_; }
    sigc::signal<void()>& signalDismissed() { return dismissed; }

    const VideoResult& video() const { return video_; }
    // The player, or null when the video has no embed address.
    EmbeddedPlayer* player() const { return player_; }

private:
    VideoResult video_;
    SearchActions actions_;
    EmbeddedPlayer* player_ = nullptr;
    bool dismissed_ = false;
    bool ownsItself_ = false;
    sigc::signal<void()> dismissed;
};

}  // namespace quarn
