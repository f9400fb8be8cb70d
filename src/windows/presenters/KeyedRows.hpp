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

// At most `most` splices that touch as few rows as they can, so that a row
// deleted in the middle of a long list leaves the rows after it in place. In
// order of application: each position counts in the list as the splices before
// it left it. Splices close together are merged to stay within `most`; lists
// that share too little get the one splice of spliceRows.
std::vector<RowSplice> fewSplices(const std::vector<KeyedRow>& before, const std::vector<KeyedRow>& after,
                                  size_t most);

}  // namespace quarn
