#include "platform/fido/Fido2Authenticator.hpp"

#include <fido/err.h>
#include <gtest/gtest.h>

using namespace quarn;

TEST(Fido2Authenticator, LibraryErrorsMapToPasskeyErrors) {
    const std::pair<int, PasskeyError> cases[] = {
        {FIDO_ERR_NO_CREDENTIALS, PasskeyError::failed("No passkey for Quarn Browser was found on this device.")},
        {FIDO_ERR_OPERATION_DENIED, PasskeyError::cancelled()},
        {FIDO_ERR_ACTION_TIMEOUT, PasskeyError::cancelled()},
        {FIDO_ERR_USER_ACTION_TIMEOUT, PasskeyError::cancelled()},
        {FIDO_ERR_KEEPALIVE_CANCEL, PasskeyError::cancelled()},
        {FIDO_ERR_TIMEOUT, PasskeyError::cancelled()},
        {FIDO_ERR_PIN_INVALID, PasskeyError::failed("The PIN of the security key is not correct.")},
        {FIDO_ERR_PIN_AUTH_INVALID, PasskeyError::failed("The PIN of the security key is not correct.")},
        {FIDO_ERR_PIN_BLOCKED,
         PasskeyError::failed("The security key is locked after too many wrong PINs. Reset it to use it again.")},
        {FIDO_ERR_PIN_AUTH_BLOCKED,
         PasskeyError::failed("Too many wrong PINs. Remove the security key, insert it again and try again.")},
        {FIDO_ERR_PIN_NOT_SET, PasskeyError::failed("The security key has no PIN. Set a PIN for it and try again.")},
        {FIDO_ERR_PIN_REQUIRED, PasskeyError::failed("The security key needs its PIN.")},
        {FIDO_ERR_PIN_POLICY_VIOLATION, PasskeyError::failed("The PIN does not meet the security key's rules.")},
        // Anything else: the library's own text.
        {FIDO_ERR_UNSUPPORTED_ALGORITHM, PasskeyError::failed(fido_strerr(FIDO_ERR_UNSUPPORTED_ALGORITHM))},
        {FIDO_ERR_INVALID_CBOR, PasskeyError::failed(fido_strerr(FIDO_ERR_INVALID_CBOR))},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(Fido2Authenticator::errorFor(code), expected) << code;
    EXPECT_NE(fido_strerr(FIDO_ERR_INVALID_CBOR), std::string());
}
