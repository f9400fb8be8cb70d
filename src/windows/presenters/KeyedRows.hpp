#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quarn {

// One row of a list shown through a list view: its identity (visit id,
// bookmark id, note key…) and a summary of what it shows, so that a reload
// replaces only the rows that changed and the list keeps its scroll position.
struct KeyedRow {
    std::string key;
    std::string content;

    bool operator==(const KeyedRow&) const = default;
};

// The single splice that turns one list of rows into another: the rows between
// their common beginning and their common end.
struct RowSplice {
    size_t position = 0;
    size_t removed = 0;
    size_t added = 0;

    bool empty() const { return removed == 0 && added == 0; }
    bool operator==(const RowSplice&) const = default;
};

RowSplice spliceRows(const std::vector<KeyedRow>& before, const std::vector<KeyedRow>& after);

}  // namespace quarn
