/*
 * Fills a VeruMessagePanel with the texts for a search without results, taking symbol and hint
 * from the kind and the title from the query.
 */
#include "search/views/SearchEmptyView.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruText.hpp"
#include "search/SearchStateTexts.hpp"

namespace quarn {

// Static, because the constructor calls it while the base is still being built.
VeruMessagePanel::Look SearchEmptyView::emptyLook() {
    return {.spacing = 10,
            .symbolSize = 38,
            .symbolColor = Veru::secondary,
            .titleSize = VeruText::title3Size,
            .titleWeight = VeruText::semibold,
            .messageSize = VeruText::calloutSize,
            .messageWidth = 420,
            .largeButton = false,
            .padding = 60,
            .prominentButton = false};
}

// Button title and action go together: without filters both are absent, and clearFilters is
// dropped unused.
SearchEmptyView::SearchEmptyView(const std::string& query, SearchKind kind, bool hasFilters,
                                 std::function<void()> clearFilters)
    : Glib::ObjectBase("QuarnSearchEmptyView"),
      VeruMessagePanel({std::string(SearchStateTexts::kindSymbol(kind)), SearchStateTexts::emptyTitle(query),
                        SearchStateTexts::emptyMessage(kind),
                        hasFilters ? std::optional(tr("Remove Filters")) : std::nullopt,
                        hasFilters ? std::move(clearFilters) : nullptr},
                       emptyLook()) {
    // Replaces the look's even padding of 60: no side space, 60 above and below.
    setPadding(0, 60);
}

}  // namespace quarn
