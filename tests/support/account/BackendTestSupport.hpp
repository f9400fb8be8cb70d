/*
 * Turns backend results and errors into text for test output, and reads the plain confirmation
 * answer. Both printers treat a failure without a BackendError inside as a cancellation.
 */
#pragma once

#include "account/BackendResult.hpp"
#include "base/Json.hpp"

#include <ostream>
#include <string>

namespace quarn {

// Prints the kind as its number and an absent retryAfter as "none", so that errors differing in
// one field look different in a failed comparison.
inline void PrintTo(const BackendError& e, std::ostream* os) {
    *os << "BackendError{" << static_cast<int>(e.kind) << ", " << e.code << ", \"" << e.message << "\", " << e.status
        << ", " << (e.retryAfter ? std::to_string(*e.retryAfter) : std::string("none")) << "}";
}

inline void PrintTo(const BackendFailure& failure, std::ostream* os) {
    if (auto* error = backendError(failure)) return PrintTo(*error, os);
    *os << "cancelled";
}

namespace test {

// What a result holds, for failure messages.
template <typename Answer>
std::string describe(const BackendResult<Answer>& result) {
    if (result) return "success";
    // The pointer is null when the failure carries no backend error, which leaves cancellation.
    if (auto* error = backendError(result.error())) {
        return "BackendError " + error->code + " (" + std::to_string(error->status) + "): " + error->message;
    }
    return "cancelled";
}

// The confirmation answer of many routes: {"ok": <boolean>}.
struct OKAnswer {
    bool ok = false;
    static OKAnswer fromJson(const Json& j) { return {json::required<bool>(j, "ok")}; }
};

}  // namespace test
}  // namespace quarn
