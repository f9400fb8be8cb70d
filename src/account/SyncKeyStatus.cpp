/*
 * Spells a key status as text, adding the code in parentheses for waitingForApproval only; the
 * question mark answers for a kind outside the enum.
 */
#include "account/SyncKeyStatus.hpp"

namespace quarn {

std::string describe(const SyncKeyStatus& status) {
    switch (status.kind) {
        case SyncKeyStatus::Case::signedOut: return "signedOut";
        case SyncKeyStatus::Case::notSetUp: return "notSetUp";
        case SyncKeyStatus::Case::ready: return "ready";
        case SyncKeyStatus::Case::waitingForApproval: return "waitingForApproval(" + status.verificationCode + ")";
    }
    return "?";
}

}  // namespace quarn
