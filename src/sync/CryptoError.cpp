#include "sync/CryptoError.hpp"

#include <openssl/err.h>

namespace quarn {

CryptoError::CryptoError(const std::string& operation) : std::runtime_error(operation + " failed") {
    // OpenSSL's queued messages are left unread: they may quote parameters.
    ERR_clear_error();
}

}  // namespace quarn
