#pragma once

#include <span>
#include <string_view>

namespace quarn {

// The two host lists held in the program. Each entry also covers its
// subdomains; the lists share no entry.
std::span<const std::string_view> builtInTrackerHosts();  // analytics and tracking, 82 hosts
std::span<const std::string_view> builtInAdHosts();       // advertising, 54 hosts

}  // namespace quarn
