#pragma once

#include "design/DynamicColor.hpp"
#include "design/components/Animator.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <string>

namespace quarn {

// One symbol drawn at a point size in a colour that follows the colour scheme. A new
// symbol replaces the old one with a short scale-and-fade (a fade alone under reduced
// motion), timed by the `quick` token of the widget's policy.
class VeruSymbolView : public Gtk::Widget {
public:
    explicit VeruSymbolView(std::string symbol = {}, double pointSize = 16);
    ~VeruSymbolView() override;

    void setSymbol(const std::string& symbol);
    const std::string& symbol() const { return symbol_; }
    void setColor(const DynamicColor& color);
    void setPointSize(double pointSize);
    double pointSize() const { return pointSize_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void drawSymbol(GtkSnapshot* snapshot, GtkIconPaintable* icon, double opacity, double scale);
    GtkIconPaintable* iconFor(const std::string& symbol);

    std::string symbol_;
    std::string previousSymbol_;
    double pointSize_;
    DynamicColor color_;
    AnimatedValue<1> replace_{{1.0}};
    bool reduceMotionAtReplace_ = false;
    Animator animator_;
};

}  // namespace quarn
