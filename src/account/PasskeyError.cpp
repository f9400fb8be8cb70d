/*
 * Words passkey errors for the user: `failed` carries its own text, while the other two kinds are
 * translated on each call, not when the error is made.
 */
#include "account/PasskeyError.hpp"

#include "base/I18n.hpp"

namespace quarn {

PasskeyError PasskeyError::unreadableAnswer() { return failed(tr("The server sent an unreadable answer.")); }

std::string PasskeyError::message() const {
    switch (kind) {
        case Kind::failed: return failure;
        case Kind::cancelled: return tr("The passkey request was cancelled.");
        case Kind::notAvailable: return tr("Passkeys are not available on this device.");
    }
    return failure;
}

}  // namespace quarn
