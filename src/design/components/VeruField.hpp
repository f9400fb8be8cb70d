#pragma once

#include "design/DynamicColor.hpp"
#include "design/components/Animator.hpp"

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/widget.h>

#include <optional>

namespace quarn {

// The filled background of text fields: the control fill, a hairline (or tint)
// border that gives way on focus to a gradient focus ring with a violet glow and a
// deeper shadow, animated with `standard`. Focus follows keyboard focus inside the
// field unless the owner sets it.
class VeruField : public Gtk::Widget {
public:
    VeruField(Gtk::Widget& content, double radius, std::optional<DynamicColor> tint = std::nullopt);
    ~VeruField() override;

    void setFocused(bool focused);
    bool isFocused() const { return focused_; }
    // 0 unfocused … 1 focused, as drawn now.
    double focusProgress() const;
    void setTint(std::optional<DynamicColor> tint);
    void setRadius(double radius);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gtk::Widget& content_;
    double radius_;
    std::optional<DynamicColor> tint_;
    bool focused_ = false;
    AnimatedValue<1> focus_{{0.0}};
    Glib::RefPtr<Gtk::EventControllerFocus> focusController_;
    Animator animator_;
};

}  // namespace quarn
