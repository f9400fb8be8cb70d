#pragma once

#include "design/DynamicColor.hpp"
#include "design/VeruLevel.hpp"
#include "design/components/Animator.hpp"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/widget.h>

#include <optional>

namespace quarn {

// The material surface panels, toolbars, cards and overlays stand on, drawn behind
// one child: the level's material (a translucent fill per scheme), the material tint,
// an optional tint at 10 %, a pointer highlight on interactive surfaces, a light rim,
// an optional glowing edge (luminous) and the level's shadow. Shadows reach outside
// the allocation: leave room around a surface.
class VeruSurface : public Gtk::Widget {
public:
    VeruSurface(VeruLevel level, double radius, std::optional<DynamicColor> tint = std::nullopt,
                bool isInteractive = false, bool isLuminous = false);
    ~VeruSurface() override;

    void setChild(Gtk::Widget* child);
    Gtk::Widget* child() { return get_first_child(); }

    void setLevel(VeruLevel level);
    void setRadius(double radius);
    void setTint(std::optional<DynamicColor> tint);
    void setInteractive(bool isInteractive);  // tracks the pointer only while true
    // The edge fades with `quick`, or comes and goes at once when not animated.
    void setLuminous(bool isLuminous, bool animated = true);
    // Pressed surfaces shrink to 0.985 with `interactive` (not under reduced motion).
    // Nothing in the design system presses a surface; owners may.
    void setPressed(bool pressed);
    // Clip the child to the rounded shape (floating panels do).
    void setClipsContent(bool clips);
    // The scale the owner draws the surface at (a card on a zoomed board); at half or
    // less the shadow comes from an image at that size.
    void setDrawnScale(double scale);

    VeruLevel level() const { return level_; }
    double radius() const { return radius_; }
    bool isLuminous() const { return luminous_; }
    bool isInteractive() const { return interactive_; }
    // The pointer in the surface's coordinates, present while it is inside an
    // interactive surface.
    std::optional<graphene_point_t> pointer() const { return pointer_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    VeruLevel level_;
    double radius_;
    std::optional<DynamicColor> tint_;
    bool interactive_ = false;
    bool luminous_ = false;
    bool pressed_ = false;
    bool clips_ = false;
    double drawnScale_ = 1;
    std::optional<graphene_point_t> pointer_;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
    AnimatedValue<1> luminousProgress_{{0.0}};
    AnimatedValue<1> pressScale_{{1.0}};
    Animator animator_;
};

// Puts `content` on a new (managed) surface and returns it.
VeruSurface& veruSurface(Gtk::Widget& content, VeruLevel level, double radius,
                         std::optional<DynamicColor> tint = std::nullopt, bool isInteractive = false,
                         bool isLuminous = false);

}  // namespace quarn
