#pragma once

#include <string_view>

namespace quarn {

// Page script, evaluated in the internal content world after an http(s) page
// finished loading: the absolute address of the page's best icon. It prefers
// an apple-touch-icon, then an icon whose sizes name 32, 48, 64, 96, 128, 180
// or 192, then the first icon link; without one (or with an empty href) it
// answers "/favicon.ico" on the page's origin.
std::string_view faviconCandidateScript();

}  // namespace quarn
