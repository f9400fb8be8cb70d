#pragma once

#include <string>

namespace quarn {

// The state of the account key on this device; held only in memory.
struct SyncKeyStatus {
    enum class Case { signedOut, notSetUp, ready, waitingForApproval };

    Case kind = Case::signedOut;
    // This device's approval code ("123 456"); empty unless waitingForApproval.
    std::string verificationCode;

    static SyncKeyStatus signedOut() { return {Case::signedOut, {}}; }
    static SyncKeyStatus notSetUp() { return {Case::notSetUp, {}}; }
    static SyncKeyStatus ready() { return {Case::ready, {}}; }
    static SyncKeyStatus waitingForApproval(std::string code) { return {Case::waitingForApproval, std::move(code)}; }

    friend bool operator==(const SyncKeyStatus&, const SyncKeyStatus&) = default;
};

// "signedOut", "waitingForApproval(123 456)", … for logs of tests.
std::string describe(const SyncKeyStatus& status);

}  // namespace quarn
