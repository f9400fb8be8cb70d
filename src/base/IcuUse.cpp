/*
 * Keeps a process-wide count; relaxed order is enough because no other data depends on it.
 */
#include "base/IcuUse.hpp"

#include <atomic>

namespace quarn::icuUse {

namespace {
std::atomic<size_t> made{0};
}

void noteServiceMade() { made.fetch_add(1, std::memory_order_relaxed); }

size_t servicesMade() { return made.load(std::memory_order_relaxed); }

}  // namespace quarn::icuUse
