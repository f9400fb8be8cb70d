#pragma once

#include "design/DynamicColor.hpp"
#include "design/LinearGradient.hpp"
#include "design/components/Animator.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <string>

namespace quarn {

// One symbol drawn at a point size in a colour that follows the colour scheme, or
// filled with a gradient (the shape of the symbol masks the gradient). A new
// symbol replaces the old one with a short scale-and-fade (a fade alone under reduced
// motion), timed by the `quick` token of the widget's policy.
class VeruSymbolView : public Gtk::Widget {
public:
    explicit VeruSymbolView(std::string symbol = {}, double pointSize = 16);
    ~VeruSymbolView() override;

    void setSymbol(const std::string& symbol);
    const std::string& symbol() const { return symbol_; }
    void setColor(const DynamicColor& color);
    // Fills the symbol with `gradient` instead of the colour; nothing: the colour again.
    void setGradient(std::optional<LinearGradient> gradient);
    void setPointSize(double pointSize);
    double pointSize() const { return pointSize_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void drawSymbol(GtkSnapshot* snapshot, const std::string& symbol, double opacity, double scale);
    bool drawKeptSymbol(GtkSnapshot* snapshot);
    void drawGradientSymbol(GtkSnapshot* snapshot, const std::string& symbol, double x, double y, double size);

    std::string symbol_;
    std::string previousSymbol_;
    double pointSize_;
    DynamicColor color_;
    std::optional<LinearGradient> gradient_;
    // The mask of the last gradient fill, by symbol and pixel size; shared
    // with the other views drawing the same symbol at that size.
    std::string maskKey_;
    std::shared_ptr<cairo_surface_t> mask_;
    AnimatedValue<1> replace_{{1.0}};
    bool reduceMotionAtReplace_ = false;
    Animator animator_;
};

}  // namespace quarn
