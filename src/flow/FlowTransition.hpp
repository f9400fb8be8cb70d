#pragma once

#include "base/Uuid.hpp"

#include <optional>

namespace quarn {

// How a tab reached a page. The navigation policy notes link, typed or
// revisit on the tab; a tab opened by a page records opened (with its opener)
// at its first step.
struct FlowTransition {
    enum class Kind { opened, link, typed, revisit };

    Kind kind = Kind::link;
    std::optional<Uuid> opener;  // opened only

    static FlowTransition opened(const Uuid& opener) { return {Kind::opened, opener}; }
    static FlowTransition link() { return {Kind::link, std::nullopt}; }
    static FlowTransition typed() { return {Kind::typed, std::nullopt}; }
    static FlowTransition revisit() { return {Kind::revisit, std::nullopt}; }

    bool operator==(const FlowTransition&) const = default;
};

}  // namespace quarn
