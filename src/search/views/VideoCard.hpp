#pragma once

#include "search/SearchActions.hpp"
#include "search/VideoResult.hpp"
#include "search/views/WidthFirstBox.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace quarn {

class HighlightedText;
class RemoteImage;
class RemoteImageSource;

// One video result, in list form (thumbnail beside the text) or grid form
// (thumbnail above it): a 16:9 thumbnail with duration and platform badges and,
// while the pointer is over the card and the video can be played in place, a
// play button; the title with the query's words emphasised, the channel and
// date, the description; a context menu. The thumbnail and the title open the
// video's page; only the play button and "Preview Here" call `play`.
// Widget names: "video-card", "video-thumbnail", "video-duration", "video-platform",
// "video-play", "video-title", "video-meta", "video-description".
class VideoCard : public WidthFirstBox {
public:
    VideoCard(VideoResult video, std::string query, SearchActions actions, bool isList, std::function<void()> play,
              RemoteImageSource* images = nullptr);
    ~VideoCard() override;

    const VideoResult& video() const { return video_; }
    bool hovering() const { return hovering_; }
    void setHovering(bool hovering);
    // The context menu, or null when the video's address is unusable.
    Glib::RefPtr<Gio::Menu> menuModel() const { return menu_; }
    // Opens the context menu at a point of the card.
    void popupMenu(double x, double y);
    // Runs a menu entry by its action name ("open", "open-new-tab", "preview", "copy-link", "share").
    void activateMenuAction(const std::string& name);

private:
    Gtk::Widget& thumbnail(RemoteImageSource* images);
    Gtk::Widget& textColumn();
    void openPage();
    void buildMenu();

    VideoResult video_;
    std::string query_;
    SearchActions actions_;
    bool isList_;
    std::function<void()> play_;
    bool hovering_ = false;
    Gtk::Widget* playButton_ = nullptr;
    Glib::RefPtr<Gio::Menu> menu_;
    Glib::RefPtr<Gio::SimpleActionGroup> menuActions_;
};

}  // namespace quarn
