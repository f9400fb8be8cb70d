#pragma once

#include "account/BackendError.hpp"

#include <expected>
#include <variant>

namespace quarn {

// The caller cancelled the call; never shown to the user.
struct BackendCancelled {
    friend bool operator==(const BackendCancelled&, const BackendCancelled&) = default;
};

// Why a backend call gave no answer record.
using BackendFailure = std::variant<BackendError, BackendCancelled>;

template <typename Answer>
using BackendResult = std::expected<Answer, BackendFailure>;

// The backend error of a failure; null for a cancellation.
inline const BackendError* backendError(const BackendFailure& failure) { return std::get_if<BackendError>(&failure); }

inline bool isCancellation(const BackendFailure& failure) {
    return std::holds_alternative<BackendCancelled>(failure);
}

}  // namespace quarn
