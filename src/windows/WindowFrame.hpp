#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The part of a window's placement that a Linux desktop lets an application
// restore: its size and whether it is maximized. Position is the window
// manager's choice. Stored as the `frame` text of a window snapshot:
// "1280 800", or "1280 800 maximized".
struct WindowFrame {
    static constexpr int kMaxSide = 32767;

    int width = 0;
    int height = 0;
    bool maximized = false;

    std::string text() const;
    // Nothing for a text in any other form (another platform's frame text
    // included), or with a side outside 1 … kMaxSide.
    static std::optional<WindowFrame> parse(std::string_view text);

    bool operator==(const WindowFrame&) const = default;
};

}  // namespace quarn
