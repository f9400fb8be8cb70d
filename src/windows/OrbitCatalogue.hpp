#pragma once

#include "windows/CommandID.hpp"
#include "windows/OrbitContext.hpp"

#include <string>
#include <vector>

namespace quarn {

// The most commands the ring shows.
inline constexpr size_t kOrbitCommandLimit = 8;

// The ring's commands for the window's situation, in ring order (the first on
// top, the rest clockwise): each at most once, at most kOrbitCommandLimit.
// Whether each can run now is the ring's business, not this choice's.
std::vector<CommandID> makeOrbitCommands(const OrbitContext& context);

// The short localized label under a ring button; the full title for commands
// without one.
std::string orbitTitle(CommandID command);

}  // namespace quarn
