/*
 * Supplies one fixed look to the shared message panel: the constructor hands over the texts and
 * the action together with `look()`, and VeruMessagePanel does the rest.
 */
#include "design/components/VeruEmptyState.hpp"

#include "design/components/VeruText.hpp"

namespace quarn {

VeruMessagePanel::Look VeruEmptyState::look() {
    return {.spacing = 10,
            .symbolSize = 38,
            .symbolColor = std::nullopt,
            .titleSize = VeruText::title3Size,
            .titleWeight = VeruText::semibold,
            .messageSize = VeruText::calloutSize,
            .messageWidth = 420,
            .largeButton = false,
            .padding = 28};
}

// `look()` has to be static, as it is called here before the base exists. The strings and the
// action are moved, not copied, on their way in.
VeruEmptyState::VeruEmptyState(std::string symbol, std::string title, std::string message,
                               std::optional<std::string> actionTitle, std::function<void()> action)
    : Glib::ObjectBase("QuarnVeruEmptyState"),
      VeruMessagePanel({std::move(symbol), std::move(title), std::move(message), std::move(actionTitle), std::move(action)},
                       look()) {}

}  // namespace quarn
