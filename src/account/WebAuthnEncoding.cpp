/*
 * Builds and reads the byte strings of WebAuthn: client data as JSON text, authenticator data as
 * packed bytes, keys and attestation objects as CBOR. The parts nest: a key from coseES256Key goes
 * into the longer authenticatorData, whose result goes into attestationObject. No state is kept
 * between calls. CBOR items are reference counted, so each Item owns one reference, and add hands
 * the references of its key and value to the map.
 */
#include "account/WebAuthnEncoding.hpp"

#include "base/Json.hpp"
#include "sync/Crypto.hpp"

#include <cbor.h>

#include <memory>

namespace quarn::webauthn {

namespace {

struct ItemRelease {
    void operator()(cbor_item_t* item) const { cbor_decref(&item); }
};
using Item = std::unique_ptr<cbor_item_t, ItemRelease>;

// cbor_move gives up the caller's reference without freeing the item, and cbor_map_add takes one
// for the map. Pass a freshly built item, or cbor_incref one that is still owned elsewhere.
void add(cbor_item_t* map, cbor_item_t* key, cbor_item_t* value) {
    cbor_map_add(map, cbor_pair{.key = cbor_move(key), .value = cbor_move(value)});
}

cbor_item_t* byteString(std::span<const uint8_t> bytes) { return cbor_build_bytestring(bytes.data(), bytes.size()); }

cbor_item_t* textString(std::string_view text) {
    return cbor_build_stringn(text.data(), text.size());
}

Bytes serialize(const cbor_item_t* item) {
    unsigned char* buffer = nullptr;
    size_t capacity = 0;
    // The buffer comes from malloc and belongs to the caller, hence the copy and the free. The
    // return value counts the bytes written; capacity may be larger.
    const size_t length = cbor_serialize_alloc(item, &buffer, &capacity);
    Bytes out(buffer, buffer + length);
    free(buffer);
    return out;
}

std::optional<Item> load(std::span<const uint8_t> data) {
    cbor_load_result result{};
    Item item(cbor_load(data.data(), data.size(), &result));
    // cbor_load stops after the first item, so the count of bytes read is compared too: 41 07 00
    // (hex) holds a one-byte string and a spare byte, reads 2 of 3, and is refused.
    if (!item || result.error.code != CBOR_ERR_NONE || result.read != data.size()) return std::nullopt;
    return item;
}

}  // namespace

// Each value passes through dump, which adds the quotes and escapes, so no character of it can end
// its string early.
Bytes clientData(std::string_view type, std::span<const uint8_t> challenge, std::string_view relyingParty) {
    // Written by hand: the members' order is fixed, and nlohmann sorts keys.
    const std::string text = "{\"type\":" + Json(std::string(type)).dump() +
                             ",\"challenge\":" + Json(base64url::encode(challenge)).dump() +
                             ",\"origin\":" + Json("https://" + std::string(relyingParty)).dump() +
                             ",\"crossOrigin\":false}";
    return Bytes(text.begin(), text.end());
}

Bytes coseES256Key(std::span<const uint8_t> x, std::span<const uint8_t> y) {
    // A negint8 of n stands for -1 - n, so 6 is written for -7 and 0 for -1. The map must be sized
    // for its five pairs, and libcbor writes them in the order added.
    Item key(cbor_new_definite_map(5));
    add(key.get(), cbor_build_uint8(1), cbor_build_uint8(2));     // kty: EC2
    add(key.get(), cbor_build_uint8(3), cbor_build_negint8(6));   // alg: -7, ES256
    add(key.get(), cbor_build_negint8(0), cbor_build_uint8(1));   // crv (-1): P-256
    add(key.get(), cbor_build_negint8(1), byteString(x));         // x (-2)
    add(key.get(), cbor_build_negint8(2), byteString(y));         // y (-3)
    return serialize(key.get());
}

Bytes authenticatorData(std::string_view relyingParty, uint8_t flags, uint32_t signCount) {
    const auto rpIdHash =
        crypto::sha256(std::span(reinterpret_cast<const uint8_t*>(relyingParty.data()), relyingParty.size()));
    Bytes data(rpIdHash.begin(), rpIdHash.end());
    data.push_back(flags);
    // Big-endian, highest byte first: a count of 258 becomes 0, 0, 1, 2. With the 32-byte hash and
    // the flags byte the result is 37 bytes long.
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(signCount >> shift));
    return data;
}

Bytes authenticatorData(std::string_view relyingParty, uint8_t flags, uint32_t signCount,
                        std::span<const uint8_t> credentialID, std::span<const uint8_t> coseKey) {
    // The flags are written as given, so the caller includes kAttestedCredential to announce the
    // section appended below.
    Bytes data = authenticatorData(relyingParty, flags, signCount);
    data.insert(data.end(), 16, 0);  // AAGUID: none
    // Two bytes, high one first: a length of 300 becomes 1, 44. The identifier then starts at
    // offset 37 + 16 + 2 = 55.
    data.push_back(static_cast<uint8_t>(credentialID.size() >> 8));
    data.push_back(static_cast<uint8_t>(credentialID.size()));
    data.insert(data.end(), credentialID.begin(), credentialID.end());
    data.insert(data.end(), coseKey.begin(), coseKey.end());
    return data;
}

std::optional<Bytes> attestationObject(std::string_view fmt, std::span<const uint8_t> attestationStatement,
                                       std::span<const uint8_t> authenticatorData) {
    auto statement = load(attestationStatement);
    if (!statement || !cbor_isa_map(statement->get())) return std::nullopt;
    Item object(cbor_new_definite_map(3));
    add(object.get(), textString("fmt"), textString(fmt));
    // add gives one reference away and `statement` still releases its own at return, so a second
    // one is taken here.
    add(object.get(), textString("attStmt"), cbor_incref(statement->get()));
    add(object.get(), textString("authData"), byteString(authenticatorData));
    return serialize(object.get());
}

std::optional<Bytes> unwrapByteString(std::span<const uint8_t> data) {
    auto item = load(data);
    // An indefinite string is kept as separate chunks and has no single run of bytes to copy.
    if (!item || !cbor_isa_bytestring(item->get()) || !cbor_bytestring_is_definite(item->get())) return std::nullopt;
    const uint8_t* handle = cbor_bytestring_handle(item->get());
    return Bytes(handle, handle + cbor_bytestring_length(item->get()));
}

}  // namespace quarn::webauthn
