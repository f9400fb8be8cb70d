#pragma once

#include <string_view>

namespace quarn {

// The full-window screen a window shows over its content; one at a time.
// Never saved.
enum class VeruOverlay { none, constellation, flow, canvas, portal };

constexpr std::string_view rawValue(VeruOverlay overlay) {
    switch (overlay) {
    case VeruOverlay::none: return "none";
    case VeruOverlay::constellation: return "constellation";
    case VeruOverlay::flow: return "flow";
    case VeruOverlay::canvas: return "canvas";
    case VeruOverlay::portal: return "portal";
    }
    return "none";
}

}  // namespace quarn
