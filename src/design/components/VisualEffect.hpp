#pragma once

#include "design/DynamicColor.hpp"
#include "design/components/VeruBin.hpp"

namespace quarn {

// A window material behind a view. GTK cannot blur what lies behind a widget, so
// each material is the design system's translucent fill for its family; it reads a
// little denser while its window is inactive, as system materials do. Material and
// blending are updated in place.
class VisualEffect : public VeruBin {
public:
    enum class Material {
        titlebar, selection, menu, popover, sidebar, headerView, sheet, windowBackground,
        hudWindow, fullScreenUI, toolTip, contentBackground, underWindowBackground, underPageBackground,
    };
    enum class Blending { behindWindow, withinWindow };

    VisualEffect(Material material, Blending blending);
    ~VisualEffect() override;

    void setMaterial(Material material);
    void setBlending(Blending blending);
    Material material() const { return material_; }
    Blending blending() const { return blending_; }

    // The fill drawn for a material, with the window active or not.
    static DynamicColor fill(Material material, bool windowActive);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Material material_;
    Blending blending_;
    gulong activeHandler_ = 0;
    GtkWindow* window_ = nullptr;
};

}  // namespace quarn
