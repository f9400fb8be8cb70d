/*
 * Stateless arithmetic on the caller's selection: one function moves it, the other checks it
 * against the row count before a run.
 */
#include "design/VeruCommandPaletteRules.hpp"

#include <algorithm>
#include <climits>

namespace quarn {

int VeruCommandPaletteRules::moved(int selection, int delta, size_t count) {
    // An empty list gives 0 here, so moved() returns 0, an index rowToRun() then rejects.
    const long long last = count == 0 ? 0 : static_cast<long long>(std::min<size_t>(count, INT_MAX)) - 1;
    // Added as long long, since selection + delta could overflow an int.
    const long long next = std::max(0LL, static_cast<long long>(selection) + delta);
    return static_cast<int>(std::min(next, last));
}

std::optional<size_t> VeruCommandPaletteRules::rowToRun(int selection, size_t count) {
    if (selection < 0 || static_cast<size_t>(selection) >= count) return std::nullopt;
    return static_cast<size_t>(selection);
}

}  // namespace quarn
