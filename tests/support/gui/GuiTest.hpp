#pragma once

#include <chrono>
#include <functional>

namespace quarn::test {

// Spins the GLib main loop until pred() is true or the timeout passes. Returns pred().
bool runMainLoopUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Spins the main loop for a while (for settling, not for waiting on a result).
void runMainLoopFor(std::chrono::milliseconds duration);

}  // namespace quarn::test
