#pragma once

#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/widget.h>

#include <functional>

namespace quarn {

// Reports scroll-wheel input over its area to a handler and consumes it, so the
// widgets beneath never see it; clicks and drags pass through to the child. Deltas
// point the way content moves (wheel up gives a positive height), line-based wheel
// notches count 8 points, precise (touchpad) deltas 1; Ctrl stands for Command.
class ScrollWheelReader : public Gtk::Widget {
public:
    using Handler = std::function<void(double dx, double dy, bool command)>;

    explicit ScrollWheelReader(Handler handler);
    ~ScrollWheelReader() override;

    void setChild(Gtk::Widget* child);
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    struct Delta {
        double dx;
        double dy;
    };
    // The delta reported for a GTK scroll of (dx, dy).
    static Delta scaled(double dx, double dy, bool precise);
    // Feeds one scroll as if it came from the device (tests). Returns true: consumed.
    bool deliver(double dx, double dy, bool precise, bool command);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    Handler handler_;
    Glib::RefPtr<Gtk::EventControllerScroll> scroll_;
};

}  // namespace quarn
