#pragma once

#include <gtkmm/widget.h>

namespace quarn {

// The thin reading-progress bar along the top edge in focus mode.
class FocusTrail : public Gtk::Widget {
public:
    explicit FocusTrail(double thickness);

    void setProgress(double progress);
    double progress() const { return progress_; }

private:
    double thickness_;
    double progress_ = 0;
};

}  // namespace quarn
