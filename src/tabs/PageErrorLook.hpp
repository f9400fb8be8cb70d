#pragma once

#include "tabs/PageError.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// How the error page presents each kind of failed load: its symbol, its tint
// and whether it offers to try again.
struct PageErrorLook {
    enum class Tint { secondary, orange };

    std::string_view symbol;
    Tint tint = Tint::secondary;
    bool offersRetry = true;

    bool operator==(const PageErrorLook&) const = default;

    static PageErrorLook of(PageError::Kind kind);

    // The localised "Try Again", or nothing when a retry cannot help.
    std::optional<std::string> actionTitle() const;

    // The technical details of a failure: the engine's error domain, a blank,
    // the signed code, then the detail on the next line.
    static std::string detailsText(const PageError& error);
};

}  // namespace quarn
