#pragma once

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <functional>

namespace quarn {

class CanvasController;

// The content of the floating bar over the board: the connect prompt or the
// selection's actions, then the zoom controls. Rebuilt from the controller
// whenever its connect source, selection or viewport changes.
class CanvasSelectionBar : public Gtk::Box {
public:
    // `surfaceSize` gives the board surface's size for Fit Canvas.
    CanvasSelectionBar(CanvasController& controller, std::function<std::pair<double, double>()> surfaceSize);
    ~CanvasSelectionBar() override;

    // Runs after each rebuild (the container animates the change).
    std::function<void()> onRebuilt;

    // Whether a rebuild is waiting for the main loop.
    bool isRebuildPending() const { return idle_.connected(); }

private:
    void scheduleRebuild();
    void rebuild();

    CanvasController& controller_;
    std::function<std::pair<double, double>()> surfaceSize_;
    sigc::connection connections_[4];
    sigc::connection idle_;
};

}  // namespace quarn
