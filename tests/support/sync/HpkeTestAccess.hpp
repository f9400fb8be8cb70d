/*
 * Lets tests run the HPKE sender with an ephemeral private key they supply, so the same inputs can
 * be repeated. setUpSender copies the encapsulated key and the values of the key schedule out of
 * the context Hpke built, while sealWith goes on to a sealed message through Hpke's own overload.
 * Both hand a failure from Hpke back unchanged.
 */
#pragma once

#include "sync/Hpke.hpp"

#include <expected>

namespace quarn {

// Tests reach the sender's ephemeral key and the key schedule's values here,
// to check them against published vectors. The product cannot.
struct HpkeTestAccess {
    struct SenderValues {
        Bytes enc;
        Bytes sharedSecret;
        Bytes key;
        Bytes baseNonce;
    };

    static std::expected<SenderValues, Hpke::Failure> setUpSender(std::span<const uint8_t> recipientPublicKey,
                                                                  std::span<const uint8_t> info,
                                                                  const SecretKey& ephemeralPrivateKey) {
        auto context = Hpke::setUpSender(recipientPublicKey, info, ephemeralPrivateKey);
        if (!context) return std::unexpected(context.error());
        // The context is a local that ends with this call, so its secrets are copied into Bytes
        // that the caller owns. A span into the context would dangle after the return.
        auto bytes = [](auto span) { return Bytes(span.begin(), span.end()); };
        return SenderValues{context->enc, bytes(context->sharedSecret.bytes()), bytes(context->key.bytes()),
                            bytes(std::span<const uint8_t>(context->baseNonce))};
    }

    static std::expected<Bytes, Hpke::Failure> sealWith(const SecretKey& ephemeralPrivateKey,
                                                        std::span<const uint8_t> recipientPublicKey,
                                                        std::span<const uint8_t> info, std::span<const uint8_t> aad,
                                                        std::span<const uint8_t> plaintext) {
        return Hpke::sealWith(ephemeralPrivateKey, recipientPublicKey, info, aad, plaintext);
    }
};

}  // namespace quarn
