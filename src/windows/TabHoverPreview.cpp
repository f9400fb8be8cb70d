/*
 * Starts or cancels the preview's wait only when hovering flips, so a repeated report neither
 * restarts the wait nor reopens a dismissed preview.
 */
#include "windows/TabHoverPreview.hpp"

namespace quarn {

void TabHoverPreview::setHovering(bool hovering, bool isSelected) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    delay_.cancel();
    if (hovering && !isSelected) {
        delay_.start(delay, [this] { showsPreview = true; });
    } else {
        showsPreview = false;
    }
}

}  // namespace quarn
