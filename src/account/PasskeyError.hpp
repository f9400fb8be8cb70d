#pragma once

#include <string>

namespace quarn {

// Why a passkey ceremony ended without a result, with the text shown to the
// user. `cancelled` is the user's own choice; callers stay silent about it.
struct PasskeyError {
    enum class Kind { failed, cancelled, notAvailable };

    Kind kind = Kind::failed;
    std::string failure;  // the message of `failed`; empty for the others

    static PasskeyError failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static PasskeyError cancelled() { return {Kind::cancelled, {}}; }
    static PasskeyError notAvailable() { return {Kind::notAvailable, {}}; }
    // "The server sent an unreadable answer." (translated)
    static PasskeyError unreadableAnswer();

    bool isCancelled() const { return kind == Kind::cancelled; }

    // The user-facing text: the failure itself, or the fixed (translated) texts.
    std::string message() const;

    friend bool operator==(const PasskeyError&, const PasskeyError&) = default;
};

}  // namespace quarn
