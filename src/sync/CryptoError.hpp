#pragma once

#include <stdexcept>
#include <string>

namespace quarn {

// The cryptography library itself failed (random source, allocation, a cipher
// call that cannot fail on valid input). The text names the operation only and
// never holds key material, input or output.
class CryptoError : public std::runtime_error {
public:
    explicit CryptoError(const std::string& operation);
};

}  // namespace quarn
