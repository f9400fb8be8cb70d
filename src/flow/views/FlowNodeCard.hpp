#pragma once

#include "design/components/VeruBin.hpp"
#include "flow/FlowNode.hpp"

#include <string>

namespace Gtk {
class Box;
class Label;
}

namespace quarn {

class VeruSurface;
class VeruSymbolView;

namespace flowcard {
class KindIcon;
}

// The card of one Flow page: a kind symbol in a circle (white on the accent
// gradient for the current page), the title and host (or "Quarn Search"), a
// fork badge and a visit count, on a panel surface that glows for the current
// page. `compact` only lowers the minimum height for the compact list.
// A card can be handed to another page (setNode()): the tree reuses the cards
// that scroll out for the ones that scroll in.
class FlowNodeCard : public VeruBin {
public:
    FlowNodeCard(const FlowNode& node, bool isCurrent, bool isFork, bool compact);

    // Shows `node` instead, at once (no transition from the previous page).
    void setNode(const FlowNode& node, bool isCurrent, bool isFork);

    const FlowNode& node() const { return node_; }
    bool isCurrent() const { return isCurrent_; }
    bool isFork() const { return isFork_; }
    Gtk::Label& titleLabel() { return *title_; }
    Gtk::Label& subtitleLabel() { return *subtitle_; }
    // The visit count, null below two visits; the fork badge, null unless a fork.
    Gtk::Label* countLabel();
    VeruSymbolView* forkBadge();
    VeruSurface& surface() { return *surface_; }

    static std::string kindSymbol(FlowNode::Kind kind);

private:
    FlowNode node_;
    bool isCurrent_ = false;
    bool isFork_ = false;
    Gtk::Box* row_;
    Gtk::Box* text_;
    flowcard::KindIcon* icon_;
    Gtk::Label* title_;
    Gtk::Label* subtitle_;
    // Made when a page first needs them, then kept (hidden) for the next.
    Gtk::Label* count_ = nullptr;
    VeruSymbolView* fork_ = nullptr;
    VeruSurface* surface_;
};

}  // namespace quarn
