#pragma once

#include "canvas/CanvasBarContent.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include <functional>
#include <optional>

namespace quarn {

class CanvasController;

// The content of the floating bar over the board: the connect prompt or the
// selection's actions, then the zoom controls. Rebuilt from the controller
// whenever what it shows changes: a pan or a card drag leaves it as it is, a zoom
// only rewrites the level.
class CanvasSelectionBar : public Gtk::Box {
public:
    // `surfaceSize` gives the board surface's size for Fit Canvas.
    CanvasSelectionBar(CanvasController& controller, std::function<std::pair<double, double>()> surfaceSize);
    ~CanvasSelectionBar() override;

    // Runs after each change of what the bar shows (the container lays it out again).
    std::function<void()> onRebuilt;

    // Whether a rebuild is waiting for the main loop.
    bool isRebuildPending() const { return idle_.connected(); }

private:
    void scheduleRebuild();
    void rebuild();

    CanvasController& controller_;
    std::function<std::pair<double, double>()> surfaceSize_;
    std::optional<CanvasBarContent> shown_;
    Gtk::Label* zoomLevel_ = nullptr;
    sigc::connection connections_[4];
    sigc::connection idle_;
};

}  // namespace quarn
