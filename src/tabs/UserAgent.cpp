/*
 * Composes the browser's user agent from a machine name, and checks a custom one byte by byte
 * before it may take that place.
 */
#include "tabs/UserAgent.hpp"

#include "base/Text.hpp"

#include <sys/utsname.h>

namespace quarn {

std::string browserUserAgent(std::string_view machine) {
    std::string ua = "Mozilla/5.0 (X11; Linux ";
    ua += machine;
    ua += ") AppleWebKit/605.1.15 (KHTML, like Gecko) ";
    ua += kUserAgentApplicationName;
    return ua;
}

std::string hostMachine() {
    utsname name{};
    // The fallback keeps the platform part of the user agent filled when uname fails.
    if (uname(&name) != 0) return "x86_64";
    return name.machine;
}

}  // namespace quarn

namespace quarn {

std::optional<std::string> customUserAgentValue(std::string_view setting) {
    const std::string_view trimmed = text::trimSpaces(setting);
    if (trimmed.empty()) return std::nullopt;
    for (size_t i = 0; i < trimmed.size(); ++i) {
        const auto c = static_cast<unsigned char>(trimmed[i]);
        // Past the end this yields 0, which none of the tests below accepts, so a text cut off
        // after 0xC2 or 0xE2 is never read beyond its last byte.
        const auto next = [&](size_t k) { return i + k < trimmed.size() ? static_cast<unsigned char>(trimmed[i + k]) : 0; };
        if (c < 0x20 || c == 0x7F) return std::nullopt;
        if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return std::nullopt;  // C1 controls, U+0085 included
        if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return std::nullopt;  // U+2028, U+2029
    }
    return std::string(trimmed);
}

}  // namespace quarn
