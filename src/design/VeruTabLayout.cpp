/*
 * Works out a tab's width, close button, background plate and accent bar from its state and size
 * alone, keeping nothing between calls.
 */
#include "design/VeruTabLayout.hpp"

#include <algorithm>

namespace quarn {

double VeruTabLayout::width(bool isPinned, double contentWidth) {
    if (isPinned) return pinnedWidth;
    // Contents of 100 give 100 + 2 × 10 = 120; contents of 60 give 80, raised to 92.
    return std::clamp(contentWidth + 2 * horizontalPadding(false), minWidth, maxWidth);
}

bool VeruTabLayout::showsCloseButton(bool isPinned, bool showsClose, bool hasCloseAction, bool isSelected,
                                     bool hovering) {
    return !isPinned && showsClose && hasCloseAction && (isSelected || hovering);
}

VeruTabLayout::Plate VeruTabLayout::plate(bool isSelected, bool hovering) {
    if (isSelected) return Plate::selection;
    return hovering ? Plate::hover : Plate::none;
}

VeruTabLayout::Rect VeruTabLayout::accentBar(double tabWidth, double tabHeight) {
    // A 120 × 28 tab gets x 9, y 28 − 2.5 + 3 = 28.5 and width 102. The floor of 0 keeps tabs
    // narrower than 18 from getting a negative width.
    return {accentBarInset, tabHeight - accentBarHeight + accentBarDrop, std::max(0.0, tabWidth - 2 * accentBarInset),
            accentBarHeight};
}

}  // namespace quarn
