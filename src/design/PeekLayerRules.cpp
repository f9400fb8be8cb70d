/*
 * Places the peek card beside a link and times the card's opening and closing. A pointer event may
 * act at once or start a wait, and a wait that fires asks the hooks for the state again rather
 * than relying on what was true when it began. The waits hold only a weak pointer to Core, so they
 * do nothing once the rules are gone.
 */
#include "design/PeekLayerRules.hpp"

#include "design/CancellableDelay.hpp"

#include <algorithm>

namespace quarn {

PeekCardPlacement placeCard(const Rect& unitRect, double w, double h, double cardWidth) {
    using P = PeekCardPlacement;
    const double x = unitRect.x * w, y = unitRect.y * h;
    const double width = unitRect.width * w, height = unitRect.height * h;
    const double midX = x + width / 2, midY = y + height / 2;
    const double maxY = y + height;

    PeekCardPlacement placement;
    placement.upper = midY < P::upperLimit * h;
    // Centred on the link; a narrow layer keeps the leading margin.
    placement.x = std::min(std::max(P::margin, w - cardWidth - P::margin), std::max(P::margin, midX - cardWidth / 2));
    if (placement.upper) {
        placement.slotY = maxY + P::gap;
        // With h 600 and a link ending at 200, the slot starts at 208 and is 380 high, so it ends
        // 12 short of the layer's bottom.
        placement.slotHeight = std::max(P::minimumSlot, h - maxY - 20);
    } else {
        placement.slotY = P::margin;
        placement.slotHeight = std::max(P::minimumSlot, y - 20);
    }
    return placement;
}

struct PeekHoverRules::Core {
    Core(Scheduler& scheduler, Hooks hooks)
        : scheduler(scheduler), hooks(std::move(hooks)), hoverWait(scheduler, CancellableDelay::OnCancel::neverRuns) {}

    Scheduler& scheduler;
    Hooks hooks;
    CancellableDelay hoverWait;
    bool overCard = false;
};

PeekHoverRules::PeekHoverRules(Scheduler& scheduler, Hooks hooks)
    : core_(std::make_shared<Core>(scheduler, std::move(hooks))) {}

PeekHoverRules::~PeekHoverRules() = default;

void PeekHoverRules::hoverChanged() {
    Core& core = *core_;
    // Cancelled first, so at most one hover wait runs and none outlives the link it was started
    // for.
    core.hoverWait.cancel();
    const auto link = core.hooks.hovered();
    std::weak_ptr<Core> weak = core_;
    if (!link) {
        if (!core.hooks.peekIsOpen()) return;
        core.hoverWait.start(linkLeaveDelay, [weak] {
            auto self = weak.lock();
            // Moving onto the card or another link during the wait keeps the peek open.
            if (self && !self->overCard && !self->hooks.hovered()) self->hooks.closePeek();
        });
        return;
    }
    if (link->optionHeld) {
        core.hooks.openPeek(*link);
        return;
    }
    if (!core.hooks.peekOnHover()) return;
    core.hoverWait.start(hoverDelay, [weak, rested = *link] {
        auto self = weak.lock();
        if (self && self->hooks.hovered() == rested) self->hooks.openPeek(rested);
    });
}

void PeekHoverRules::setOverCard(bool over) {
    Core& core = *core_;
    // A repeated report must not schedule a second close.
    if (core.overCard == over) return;
    core.overCard = over;
    if (over || core.hooks.hovered()) return;
    // Not tied to the hovered link, so nothing cancels it: it checks again after the wait.
    std::weak_ptr<Core> weak = core_;
    core.scheduler.after(cardLeaveDelay, [weak] {
        auto self = weak.lock();
        if (self && !self->overCard && !self->hooks.hovered()) self->hooks.closePeek();
    });
}

bool PeekHoverRules::overCard() const { return core_->overCard; }

void PeekHoverRules::cancel() { core_->hoverWait.cancel(); }

}  // namespace quarn
