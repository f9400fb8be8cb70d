/*
 * Configures the shared message panel for a whole-screen or a compact message. The constructor
 * bundles the texts and the action into the panel's content, while look() supplies the
 * measurements for the chosen form.
 */
#include "design/components/StateView.hpp"

#include "design/components/VeruText.hpp"

namespace quarn {

// Both forms share the tint, the semibold title and the 460 message width; spacing, symbol, text
// sizes, button size and padding differ. Being static, it can run before the base class is
// constructed.
VeruMessagePanel::Look StateView::look(bool compact, DynamicColor tint) {
    if (compact) {
        return {.spacing = 8,
                .symbolSize = 26,
                .symbolColor = tint,
                .titleSize = VeruText::headlineSize,
                .titleWeight = VeruText::semibold,
                .messageSize = VeruText::calloutSize,
                .messageWidth = 460,
                .largeButton = false,
                .padding = 16};
    }
    return {.spacing = 14,
            .symbolSize = 44,
            .symbolColor = tint,
            .titleSize = VeruText::title2Size,
            .titleWeight = VeruText::semibold,
            .messageSize = VeruText::bodySize,
            .messageWidth = 460,
            .largeButton = true,
            .padding = 32};
}

StateView::StateView(std::string symbol, std::string title, std::string message, DynamicColor tint,
                     std::optional<std::string> actionTitle, std::function<void()> action, bool compact)
    : Glib::ObjectBase("QuarnStateView"),
      VeruMessagePanel({std::move(symbol), std::move(title), std::move(message), std::move(actionTitle), std::move(action)},
                       look(compact, tint)) {}

}  // namespace quarn
