#pragma once

#include "design/components/VeruMessagePanel.hpp"

namespace quarn {

// The centred message of an empty or failed screen in the symbol's tint, in a
// regular form (44-point symbol, title 2, padded 32) and a compact one for panels
// and sheets (26-point symbol, headline, padded 16).
class StateView : public VeruMessagePanel {
public:
    StateView(std::string symbol, std::string title, std::string message, DynamicColor tint,
              std::optional<std::string> actionTitle = std::nullopt, std::function<void()> action = nullptr,
              bool compact = false);

    static Look look(bool compact, DynamicColor tint);
};

}  // namespace quarn
