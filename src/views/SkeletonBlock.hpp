#pragma once

#include <gtkmm/widget.h>

#include <optional>

namespace quarn {

// A grey rounded block that gently pulses while content loads: the secondary colour
// at 20 %, easing to 10 % and back, 0.9 seconds each way, for as long as it is shown;
// still at 20 % under reduced motion. Without a width it spans the row.
class SkeletonBlock : public Gtk::Widget {
public:
    SkeletonBlock(double height, std::optional<double> width, double radius);
    ~SkeletonBlock() override;

    // The fill's opacity `seconds` after the block appeared.
    static double pulseOpacity(double seconds, bool reduceMotion);
    double currentOpacity() const;
    bool isPulsing() const { return tickId_ != 0; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double height_;
    std::optional<double> width_;
    double radius_;
    gint64 appearedAt_ = 0;
    guint tickId_ = 0;
};

}  // namespace quarn
