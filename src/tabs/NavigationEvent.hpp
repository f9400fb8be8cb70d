#pragma once

#include "tabs/EngineError.hpp"

#include <optional>

namespace quarn {

// A main-frame navigation event of a web view. For one navigation the engine
// reports started, then committed and finished, or committed and failed, or
// failed before any commit; the web content process may end at any time.
struct NavigationEvent {
    enum class Kind { started, committed, finished, failed, processTerminated };

    Kind kind = Kind::started;
    // failed only: the engine's error, and whether the page had committed.
    std::optional<EngineError> error;
    bool afterCommit = false;

    bool operator==(const NavigationEvent&) const = default;
};

}  // namespace quarn
