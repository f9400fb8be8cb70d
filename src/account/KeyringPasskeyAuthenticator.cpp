/*
 * Creates P-256 passkeys, keeps them as a JSON array in one secret store item per relying party,
 * and signs with them. Registration makes the key, appends it to the item and only then builds the
 * attestation; an assertion reads the item again, picks the entry by credential identifier and
 * signs with its key. No passkey is cached in the object, so the store is the single source of
 * truth. A missing item means no passkeys, while a damaged one is kept apart as an error so that
 * it is not overwritten.
 */
#include "account/KeyringPasskeyAuthenticator.hpp"

#include "account/WebAuthnEncoding.hpp"
#include "app/SecretStore.hpp"
#include "base/I18n.hpp"
#include "base/Json.hpp"
#include "sync/Crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>

namespace quarn {

namespace {

constexpr size_t kCredentialIDSize = 32;

// One passkey as the store keeps it (JSON, byte values in base64url; the
// private key as OpenSSL's DER of an EC key).
struct StoredPasskey {
    std::string relyingParty;
    Bytes credentialID;
    Bytes userHandle;
    std::string userName;
    crypto::WipedBytes privateKey;

    Json toJson() const {
        return Json{{"relyingParty", relyingParty},
                    {"credentialID", base64url::encode(credentialID)},
                    {"userHandle", base64url::encode(userHandle)},
                    {"userName", userName},
                    {"privateKey", base64url::encode(privateKey.bytes)}};
    }
};

Bytes bytesMember(const Json& j, std::string_view key) {
    auto bytes = base64url::decode(json::required<std::string>(j, key));
    // Damaged base64url is raised as JsonError, so readItem handles it like any other malformed
    // entry.
    if (!bytes) throw JsonError("expected base64url data", std::string(key));
    return std::move(*bytes);
}

StoredPasskey storedFromJson(const Json& j) {
    json::expectObject(j);
    StoredPasskey passkey;
    passkey.relyingParty = json::required<std::string>(j, "relyingParty");
    passkey.credentialID = bytesMember(j, "credentialID");
    passkey.userHandle = bytesMember(j, "userHandle");
    passkey.userName = json::required<std::string>(j, "userName");
    passkey.privateKey.bytes = bytesMember(j, "privateKey");
    return passkey;
}

// The passkeys of an item; nothing when the item is damaged.
std::optional<std::vector<StoredPasskey>> readItem(const SecretStore& store, const std::string& relyingParty) {
    // A missing item gives an empty list, which lets the first registration go ahead; none is kept
    // for an item that is there but cannot be parsed.
    auto text = store.read(KeyringPasskeyAuthenticator::itemName(relyingParty));
    std::vector<StoredPasskey> passkeys;
    if (!text) return passkeys;
    try {
        const Json list = json::parse(*text);
        json::expectArray(list);
        // One bad entry makes the whole item count as damaged. Skipping it instead would drop it
        // for good at the next registration, which writes back just what was read.
        for (const Json& entry : list) passkeys.push_back(storedFromJson(entry));
    } catch (const JsonError&) {
        return std::nullopt;
    }
    return passkeys;
}

// Lets unique_ptr release the key through OpenSSL, so the early returns below do not leak it.
struct KeyRelease {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyRelease>;

struct P256 {
    Key key;
    Bytes x, y;
};

std::optional<P256> newKey() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) return std::nullopt;
    uint8_t point[65];
    size_t length = 0;
    // An uncompressed P-256 point is 65 bytes: the marker 0x04, then 32 bytes of x and 32 of y.
    // Any other length or marker is refused, because the fixed offsets below would cut the
    // coordinates wrongly.
    if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) != 1 ||
        length != sizeof point || point[0] != 0x04)
        return std::nullopt;
    return P256{std::move(key), Bytes(point + 1, point + 33), Bytes(point + 33, point + 65)};
}

std::optional<crypto::WipedBytes> privateKeyDER(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    // With a null output pointer OpenSSL allocates the buffer itself, and this function then has
    // to free it.
    const int length = i2d_PrivateKey(key, &der);
    if (length <= 0) return std::nullopt;
    crypto::WipedBytes out{Bytes(der, der + length)};
    // The buffer holds the private key in the clear, so it is wiped as it is freed.
    OPENSSL_clear_free(der, static_cast<size_t>(length));
    return out;
}

std::optional<Bytes> sign(std::span<const uint8_t> privateKey, std::span<const uint8_t> message) {
    const unsigned char* cursor = privateKey.data();
    // The decoder moves the pointer it is given past the bytes it reads, so it gets a copy of the
    // start address.
    Key key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(privateKey.size())));
    // The DER may hold a key of another type; only an EC key fits the ES256 algorithm announced at
    // registration.
    if (!key || !EVP_PKEY_is_a(key.get(), "EC")) return std::nullopt;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    Bytes signature;
    // Signing takes two calls: the first, without a buffer, only asks for the largest possible
    // size.
    bool ok = context && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
              EVP_DigestSign(context, nullptr, &length, message.data(), message.size()) == 1;
    if (ok) {
        signature.resize(length);
        ok = EVP_DigestSign(context, signature.data(), &length, message.data(), message.size()) == 1;
        // An ECDSA signature in DER varies in length. For P-256 the first call may report 72 bytes
        // and the second write 70; the surplus must go, or the signature would carry trailing
        // zeros.
        signature.resize(length);
    }
    // Reached on success and failure alike; freeing a null context does nothing.
    EVP_MD_CTX_free(context);
    if (!ok) return std::nullopt;
    return signature;
}

PasskeyError notSaved() { return PasskeyError::failed(tr("The passkey could not be saved on this computer.")); }

}  // namespace

KeyringPasskeyAuthenticator::KeyringPasskeyAuthenticator(std::shared_ptr<SecretStore> store)
    : store_(std::move(store)) {}

PasskeyResult<PasskeyRegistration> KeyringPasskeyAuthenticator::makeCredential(const std::string& relyingParty,
                                                                               const Bytes& clientDataJSON,
                                                                               const std::string& userName,
                                                                               const Bytes& userHandle) {
    auto key = newKey();
    if (!key) return std::unexpected(notSaved());
    auto der = privateKeyDER(key->key.get());
    if (!der) return std::unexpected(notSaved());

    // The identifier starts as 32 zero bytes that only set its size; the next line fills them with
    // random data.
    StoredPasskey passkey{relyingParty, Bytes(kCredentialIDSize), userHandle, userName, std::move(*der)};
    crypto::randomBytes(passkey.credentialID);

    {
        // The lock covers reading, extending and writing. If two registrations both read the old
        // list, the later write would drop the passkey of the earlier one.
        std::lock_guard lock(writing_);
        // A damaged item is left as it is rather than replaced by this one passkey.
        auto stored = readItem(*store_, relyingParty);
        if (!stored) return std::unexpected(notSaved());
        Json list = Json::array();
        for (const StoredPasskey& existing : *stored) list.push_back(existing.toJson());
        // New entries go to the end, which is what keeps the list oldest first.
        list.push_back(passkey.toJson());
        const std::string written = list.dump();
        const bool saved = store_->write(written, itemName(relyingParty));
        // The text contains every private key of the item, so it is wiped before the result is
        // looked at, whether or not the write worked.
        OPENSSL_cleanse(const_cast<char*>(written.data()), written.size());
        if (!saved) return std::unexpected(notSaved());
    }

    const Bytes authData =
        webauthn::authenticatorData(relyingParty, webauthn::kUserPresent | webauthn::kUserVerified |
                                                      webauthn::kAttestedCredential,
                                    0, passkey.credentialID, webauthn::coseES256Key(key->x, key->y));
    // 0xa0 is an empty CBOR map, the statement that goes with the format "none".
    const Bytes emptyStatement{0xa0};
    auto attestation = webauthn::attestationObject("none", emptyStatement, authData);
    if (!attestation) return std::unexpected(notSaved());
    return PasskeyRegistration{passkey.credentialID, clientDataJSON, std::move(*attestation)};
}

std::vector<KeyringPasskeyAuthenticator::Passkey> KeyringPasskeyAuthenticator::passkeys(
    const std::string& relyingParty) const {
    std::vector<Passkey> out;
    // A damaged item shows up here as an empty list; getAssertion is the call that reports it as
    // an error.
    if (auto stored = readItem(*store_, relyingParty)) {
        for (const StoredPasskey& passkey : *stored) {
            if (passkey.relyingParty == relyingParty) out.push_back({passkey.credentialID, passkey.userName});
        }
    }
    return out;
}

PasskeyResult<PasskeyAssertion> KeyringPasskeyAuthenticator::getAssertion(const std::string& relyingParty,
                                                                          const Bytes& clientDataJSON,
                                                                          const Bytes& credentialID) const {
    auto stored = readItem(*store_, relyingParty);
    if (!stored) return std::unexpected(PasskeyError::failed(tr("The passkeys on this computer could not be read.")));
    // The entry's own relying party is compared as well as the item name, so an entry filed under
    // the wrong item cannot be used.
    auto found = std::find_if(stored->begin(), stored->end(), [&](const StoredPasskey& passkey) {
        return passkey.relyingParty == relyingParty && passkey.credentialID == credentialID;
    });
    if (found == stored->end())
        return std::unexpected(PasskeyError::failed(tr("No passkey for Quarn Browser was found on this device.")));

    // Passkeys that several computers share cannot keep one counter: it stays 0.
    const Bytes authData =
        webauthn::authenticatorData(relyingParty, webauthn::kUserPresent | webauthn::kUserVerified, 0);
    // The signature covers the authenticator data followed by the 32-byte hash of the client data.
    // The verifier rebuilds the same bytes, so the order must stay and authData must be returned
    // exactly as it was signed.
    Bytes message = authData;
    const auto hash = crypto::sha256(clientDataJSON);
    message.insert(message.end(), hash.begin(), hash.end());
    auto signature = sign(found->privateKey.bytes, message);
    if (!signature)
        return std::unexpected(PasskeyError::failed(tr("The passkeys on this computer could not be read.")));
    return PasskeyAssertion{credentialID, clientDataJSON, authData, std::move(*signature), found->userHandle};
}

}  // namespace quarn
