#pragma once

#include "base/Property.hpp"
#include "base/Scheduler.hpp"
#include "design/CancellableDelay.hpp"

#include <chrono>

namespace quarn {

// When a tab chip shows its preview: after the pointer has rested 0.7 seconds
// on a chip that is not the selected one; it closes as soon as the pointer
// leaves. Every change of hovering restarts the wait; a cancelled wait never
// opens the preview. Destroying the model (the chip leaves) drops the wait.
class TabHoverPreview {
public:
    static constexpr Scheduler::Duration delay = std::chrono::milliseconds(700);

    explicit TabHoverPreview(Scheduler& scheduler) : delay_(scheduler, CancellableDelay::OnCancel::neverRuns) {}

    Property<bool> showsPreview{false};
    bool hovering() const { return hovering_; }

    // The pointer entered or left the chip; `isSelected` is whether the chip's
    // tab is the window's selected tab at that moment.
    void setHovering(bool hovering, bool isSelected);
    // The popover went away on its own.
    void popoverDismissed() { showsPreview = false; }

private:
    bool hovering_ = false;
    CancellableDelay delay_;
};

}  // namespace quarn
