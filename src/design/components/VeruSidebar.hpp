#pragma once

#include "design/MotionPolicy.hpp"
#include "design/VeruTransition.hpp"
#include "design/components/VeruBin.hpp"

namespace quarn {

// The edge-attached column of a sidebar: the content takes all the height offered,
// top-aligned, with a 1-point hairline on its inner side (trailing for a leading
// sidebar, leading for any other edge). Accessible as one group whose children stay
// reachable. Whoever inserts or removes it animates it with transition().
class VeruSidebar : public VeruBin {
public:
    using Edge = VeruTransition::Edge;

    VeruSidebar(Edge edge, Gtk::Widget& content);

    Edge edge() const { return edge_; }
    void setEdge(Edge edge);
    // Whether the hairline is drawn along the trailing side (else the leading side).
    bool hairlineOnTrailingSide() const { return edge_ == Edge::leading; }

    // Opacity only under reduced motion, else a move from the edge with opacity.
    VeruTransition transition() const;
    static VeruTransition transition(const MotionPolicy& policy, Edge edge);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Edge edge_;
};

}  // namespace quarn
