#pragma once

#include "design/Veru.hpp"

namespace quarn {

// Whether a window is wide enough for the full chrome. The width is that of the
// window's content, title-bar area included.
struct WindowWidthClass {
    static constexpr double wideMinimumWidth = 980;
    static constexpr double wideSidebarWidth = 264;
    static constexpr double compactSidebarWidth = 232;

    bool isWide = true;

    static WindowWidthClass forWidth(double contentWidth) { return {contentWidth >= wideMinimumWidth}; }

    Veru::Density density() const { return isWide ? Veru::Density::regular : Veru::Density::compact; }
    double sidebarWidth() const { return isWide ? wideSidebarWidth : compactSidebarWidth; }

    bool operator==(const WindowWidthClass&) const = default;
};

}  // namespace quarn
