#include "windows/presenters/KeyedRows.hpp"

#include <algorithm>

namespace quarn {

RowSplice spliceRows(const std::vector<KeyedRow>& before, const std::vector<KeyedRow>& after) {
    const size_t shorter = std::min(before.size(), after.size());
    size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return {prefix, before.size() - prefix - suffix, after.size() - prefix - suffix};
}

}  // namespace quarn
