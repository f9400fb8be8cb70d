#pragma once

// GoogleTest prints a value it has no printer for as its raw bytes; for keys
// that would put key material into test logs. These print placeholders.

#include "sync/SecretKey.hpp"
#include "sync/SyncCrypto.hpp"

#include <ostream>

namespace quarn {

inline void PrintTo(const SecretKey&, std::ostream* os) { *os << "<secret key>"; }

namespace SyncCrypto {

inline void PrintTo(const RecoveryKit& kit, std::ostream* os) { *os << "RecoveryKit{" << kit.userID << ", <secret>}"; }

inline void PrintTo(Failure failure, std::ostream* os) {
    switch (failure) {
        case Failure::malformed: *os << "malformed"; return;
        case Failure::wrongKey: *os << "wrongKey"; return;
        case Failure::unsupported: *os << "unsupported"; return;
    }
}

}  // namespace SyncCrypto

inline void PrintTo(Hpke::Failure failure, std::ostream* os) {
    switch (failure) {
        case Hpke::Failure::invalidPublicKey: *os << "invalidPublicKey"; return;
        case Hpke::Failure::zeroSharedSecret: *os << "zeroSharedSecret"; return;
        case Hpke::Failure::openFailed: *os << "openFailed"; return;
    }
}

}  // namespace quarn
