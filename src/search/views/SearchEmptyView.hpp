#pragma once

#include "design/components/VeruMessagePanel.hpp"
#include "search/SearchKind.hpp"

#include <functional>
#include <string>

namespace quarn {

// A search that found nothing: the kind's symbol, "No results for “…”", a hint,
// and "Remove Filters" only while a filter narrows the search.
class SearchEmptyView : public VeruMessagePanel {
public:
    SearchEmptyView(const std::string& query, SearchKind kind, bool hasFilters, std::function<void()> clearFilters);

    static Look emptyLook();
};

}  // namespace quarn
