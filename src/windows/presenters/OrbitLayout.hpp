#pragma once

#include "base/Point.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace quarn {

// The sizes of the Orbit ring (points), larger for seven or more commands.
struct OrbitGeometry {
    double frame;        // side of the ring's square frame
    double outerDisc;    // diameter
    double innerCircle;  // diameter
    double radius;       // from the centre to each button's centre

    bool operator==(const OrbitGeometry&) const = default;
};

namespace orbit {

// Keeps the ring this far from every edge of the window.
inline constexpr double kEdgeInset = 178;
// Each button leaves the centre this much later than the one before it.
inline constexpr double kStaggerSeconds = 0.022;
inline constexpr double kButtonSize = 46;
inline constexpr double kActiveScale = 1.08;
inline constexpr double kDisabledOpacity = 0.35;
inline constexpr double kBackdropOpacity = 0.1;

OrbitGeometry geometry(size_t count);

// The angle (radians, y down) of button `index` of `count`: the first straight
// above the centre, the others clockwise at equal steps.
double buttonAngle(size_t index, size_t count);
// The offset of that button's centre from the ring's centre.
Point buttonOffset(size_t index, size_t count);

// The ring's centre in an area of width × height: the anchor, or the middle
// without one, kept kEdgeInset from every edge (from the leading and top
// edges when the area is too small for both).
Point ringCenter(std::optional<Point> anchor, double width, double height);

// The keyboard focus after a step of +1 or -1 through `count` buttons,
// wrapping both ways; the first step forward lands on the first button, the
// first step back on the last. Nothing when there are no buttons (the key
// then goes on to others).
std::optional<size_t> stepFocus(std::optional<size_t> focus, int step, size_t count);

// The keys the ring handles.
enum class Key { forward, back, enter, escape, other };

// What the ring does with a key press, given how it decides and acts on its
// commands. `typed` is the text of a letter or digit press (empty for other
// keys). Returns whether the key was handled, updating `focus`.
struct KeyHandling {
    size_t count = 0;
    std::function<bool(size_t)> isEnabled;  // by index
    std::function<void(size_t)> run;        // by index
    std::function<void(const std::string&)> onType;
    std::function<void()> onDismiss;
};
bool handleKey(Key key, const std::string& typed, std::optional<size_t>& focus, const KeyHandling& handling);

// Whether the text of a key press is the kind that starts a search: letters
// and digits only (no space, no punctuation).
bool isTypingText(const std::string& text);

}  // namespace orbit
}  // namespace quarn
