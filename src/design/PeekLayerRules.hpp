#pragma once

#include "base/Rect.hpp"
#include "base/Scheduler.hpp"
#include "tabs/HoveredLink.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quarn {

class CancellableDelay;

// Where the peek card goes in the layer over a page: centred on the link, kept
// 12 points inside both sides, below a link in the upper part of the page and
// above one lower down, 8 points from the link.
struct PeekCardPlacement {
    static constexpr double margin = 12;
    static constexpr double gap = 8;
    static constexpr double minimumSlot = 120;
    static constexpr double upperLimit = 0.52;  // of the height: a link whose middle is above is "upper"

    bool upper = true;  // the card hangs below the link from the slot's top; else it sits on its bottom
    double x = 0;       // the card's left edge
    double slotY = 0;
    double slotHeight = 0;

    bool operator==(const PeekCardPlacement&) const = default;
};

// `unitRect`: the link in fractions of the layer (w × h); `cardWidth`: the card's width.
PeekCardPlacement placeCard(const Rect& unitRect, double w, double h, double cardWidth);

// When the layer over a tab's page opens and closes the window's peek: at once for a
// link hovered with Alt, after resting on the same link with `peekOnHover`, and closed
// a while after the pointer left the link (unless it reached the card) or the card.
// Main thread only. The waits die with the rules: a wait that outlives them (the
// card-leave wait is not tied to the hovered link) does nothing.
class PeekHoverRules {
public:
    static constexpr std::chrono::milliseconds hoverDelay{750};
    static constexpr std::chrono::milliseconds linkLeaveDelay{380};
    static constexpr std::chrono::milliseconds cardLeaveDelay{300};

    struct Hooks {
        std::function<std::optional<HoveredLink>()> hovered;  // the tab's hovered link now
        std::function<bool()> peekIsOpen;
        std::function<bool()> peekOnHover;  // the setting
        std::function<void(const HoveredLink&)> openPeek;
        std::function<void()> closePeek;
    };

    PeekHoverRules(Scheduler& scheduler, Hooks hooks);
    ~PeekHoverRules();

    PeekHoverRules(const PeekHoverRules&) = delete;
    PeekHoverRules& operator=(const PeekHoverRules&) = delete;

    // The tab's hovered link changed: cancels the running wait and starts anew.
    void hoverChanged();
    // The pointer entered (true) or left (false) the card.
    void setOverCard(bool over);
    bool overCard() const;
    // Drops the running hover wait (the layer stops following its tab).
    void cancel();

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace quarn
