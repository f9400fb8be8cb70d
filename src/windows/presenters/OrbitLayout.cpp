/*
 * Computes the layout of a ring of buttons and decides what its keys do, without drawing anything
 * or keeping state: the caller owns the focus and supplies the callbacks. The count of buttons
 * picks the radius, which buttonOffset combines with the button's angle. handleKey moves the focus
 * through stepFocus and lets isTypingText decide which text goes to onType.
 */
#include "windows/presenters/OrbitLayout.hpp"

#include "base/Text.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quarn::orbit {

OrbitGeometry geometry(size_t count) {
    if (count < 7) return {306, 282, 196, 98};
    return {334, 310, 224, 112};
}

double buttonAngle(size_t index, size_t count) {
    // At least 1, so that a count of 0 does not divide by zero.
    const double n = static_cast<double>(std::max<size_t>(count, 1));
    // The quarter turn taken off puts index 0 at the top. With 4 buttons, index 1 gets 0 (right)
    // and index 2 gets pi/2 (below, as y grows downwards).
    return static_cast<double>(index) / n * 2 * std::numbers::pi - std::numbers::pi / 2;
}

Point buttonOffset(size_t index, size_t count) {
    const double angle = buttonAngle(index, count);
    const double r = geometry(count).radius;
    return {std::cos(angle) * r, std::sin(angle) * r};
}

Point ringCenter(std::optional<Point> anchor, double width, double height) {
    const Point wanted = anchor.value_or(Point{width * 0.5, height * 0.5});
    auto clamp = [](double value, double extent) {
        // The upper bound never falls below kEdgeInset: for an extent of 300 it is max(122, 178) =
        // 178, so the centre lands at 178.
        return std::min(std::max(value, kEdgeInset), std::max(extent - kEdgeInset, kEdgeInset));
    };
    return {clamp(wanted.x, width), clamp(wanted.y, height)};
}

std::optional<size_t> stepFocus(std::optional<size_t> focus, int step, size_t count) {
    if (count == 0) return std::nullopt;
    const long n = static_cast<long>(count);
    const long from = focus ? static_cast<long>(*focus) : (step > 0 ? -1 : 0);
    // The remainder of a negative number is negative in C++, hence the added n: with 6 buttons,
    // back from 0 gives -1, then 5.
    return static_cast<size_t>(((from + step) % n + n) % n);
}

bool handleKey(Key key, const std::string& typed, std::optional<size_t>& focus, const KeyHandling& handling) {
    switch (key) {
    case Key::forward:
    case Key::back: {
        auto next = stepFocus(focus, key == Key::forward ? 1 : -1, handling.count);
        if (!next) return false;
        focus = next;
        return true;
    }
    case Key::enter:
        // The list may have changed since the focus last moved.
        if (!focus || *focus >= handling.count)
            handling.onType("");
        else if (handling.isEnabled(*focus))
            handling.run(*focus);
        // Handled even when the focused command is disabled and nothing ran.
        return true;
    case Key::escape:
        handling.onDismiss();
        return true;
    case Key::other:
        if (!isTypingText(typed)) return false;
        handling.onType(typed);
        return true;
    }
    return false;
}

bool isTypingText(const std::string& text) {
    if (text.empty() || !text::isValidUtf8(text)) return false;
    for (char32_t c : text::toCodePoints(text))
        if (!u_isalnum(static_cast<UChar32>(c))) return false;
    return true;
}

}  // namespace quarn::orbit
