#pragma once

#include "account/KeyringPasskeyAuthenticator.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// The sheet of one passkey ceremony, as the ceremony drives it. Made shown;
// main thread only. Each handler runs at most once per user action; `cancel`
// stands for Escape, closing the sheet and its Cancel button.
class PasskeyPrompt {
public:
    enum class Purpose { registration, assertion };

    struct Handlers {
        std::function<void()> saveOnThisComputer;             // registration
        std::function<void(const Bytes&)> usePasskey;         // assertion: one of the listed passkeys
        std::function<void()> useSecurityKey;
        std::function<void(const std::string&)> pinEntered;  // after askForPin
        std::function<void()> cancel;
    };

    virtual ~PasskeyPrompt() = default;

    // The passkeys of this computer that may answer (an assertion's list, once read).
    virtual void showPasskeys(const std::vector<KeyringPasskeyAuthenticator::Passkey>& passkeys) = 0;
    // Waits for the keyring or the security key; choices are off meanwhile.
    virtual void showWorking(bool securityKey) = 0;
    // The security key wants its PIN; `retry` after a wrong one.
    virtual void askForPin(bool retry) = 0;
    // Hides the sheet for good; no handler runs afterwards.
    virtual void close() = 0;
};

// Shows a sheet over the anchor window; null when there is no window to show it over.
using PasskeyPromptFactory =
    std::function<std::unique_ptr<PasskeyPrompt>(PasskeyPrompt::Purpose, PasskeyPrompt::Handlers)>;

}  // namespace quarn
