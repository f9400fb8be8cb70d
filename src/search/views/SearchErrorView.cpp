/*
 * Turns a backend error into a message panel: the symbol follows the error's kind, the title its
 * code, and the button runs the caller's retry callback.
 */
#include "search/views/SearchErrorView.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruText.hpp"
#include "search/SearchStateTexts.hpp"

namespace quarn {

// Static, because it is evaluated as an argument to the base constructor, before this object is
// complete.
VeruMessagePanel::Look SearchErrorView::errorLook() {
    return {.spacing = 12,
            .symbolSize = 40,
            .symbolColor = Veru::secondary,
            .titleSize = VeruText::title3Size,
            .titleWeight = VeruText::semibold,
            .messageSize = VeruText::calloutSize,
            .messageWidth = 420,
            .largeButton = false,
            .padding = 60};
}

// The button is present for each kind of error, and retry is moved into it.
SearchErrorView::SearchErrorView(const BackendError& error, std::function<void()> retry)
    : Glib::ObjectBase("QuarnSearchErrorView"),
      VeruMessagePanel({std::string(SearchStateTexts::errorSymbol(error.kind)), SearchStateTexts::errorTitle(error.code),
                        SearchStateTexts::errorMessage(error), tr("Try Again"), std::move(retry)},
                       errorLook()) {
    // Space above and below only: the state spans the page's width.
    setPadding(0, 60);
}

}  // namespace quarn
