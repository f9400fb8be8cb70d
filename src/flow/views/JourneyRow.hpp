#pragma once

#include "design/AnimatedValue.hpp"
#include "design/MotionAnimation.hpp"
#include "design/components/Animator.hpp"
#include "design/components/VeruBin.hpp"
#include "flow/FlowJourney.hpp"

#include <string>

namespace Gtk {
class Label;
}

namespace quarn {

class VeruSymbolView;

// One journey in the Flow screen's list: the root's kind symbol (accent when
// selected), its title and the caption, on a rounded raised fill while selected.
class JourneyRow : public VeruBin {
public:
    JourneyRow(const FlowJourney& journey, bool isSelected, const std::string& caption);

    const FlowJourney& journey() const { return journey_; }
    bool isSelected() const { return selected_; }
    // The fill follows with `animation` (none: at once).
    void setSelected(bool isSelected, const MotionAnimation& animation);
    Gtk::Label& titleLabel() { return *title_; }
    Gtk::Label& captionLabel() { return *caption_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    FlowJourney journey_;
    bool selected_;
    VeruSymbolView* symbol_;
    Gtk::Label* title_;
    Gtk::Label* caption_;
    AnimatedValue<1> fill_;
    Animator animator_;
};

}  // namespace quarn
