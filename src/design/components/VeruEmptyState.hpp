#pragma once

#include "design/components/VeruMessagePanel.hpp"

namespace quarn {

// The placeholder of an empty screen or panel: a 38-point gradient symbol, a title
// (title 3, semibold), an optional message (callout, at most 420 wide) and a
// prominent action button; 10 points apart, padded 28.
class VeruEmptyState : public VeruMessagePanel {
public:
    VeruEmptyState(std::string symbol, std::string title, std::string message,
                   std::optional<std::string> actionTitle = std::nullopt, std::function<void()> action = nullptr);

    static Look look();
};

}  // namespace quarn
