/*
 * Decodes the account answer from JSON into plain structs, from the top record down through its
 * nested types. Each fromJson first insists on an object and then reads its members by name; a
 * JsonError leaves the half-filled local behind, so a caller gets a complete record or an
 * exception. Lists go through requiredList, which adds the position of a bad element to the error.
 */
#include "account/AccountDetails.hpp"

namespace quarn {

namespace {

// Decoding only: the records are read through fromJson alone.
template <typename T>
struct DecodeOnly {
    static T decode(const Json& j) { return T::fromJson(j); }
    // Completes the codec pair that json::required is given below; a call throws instead of
    // writing anything.
    static Json encode(const T&) { throw JsonError("decoded only"); }
};

// Reads an array member through T::fromJson, keeping its order; an empty array gives an empty
// list. Errors gain their place from the inside out: a bad third device is wrapped with index 2
// first and then with the key "devices".
template <typename T>
std::vector<T> requiredList(const Json& j, std::string_view key) {
    const Json* value = json::member(j, key);
    // Thrown outside the try below, since this error already names the key and would otherwise get
    // it twice.
    if (!value) throw JsonError("missing", std::string(key));
    try {
        json::expectArray(*value);
        std::vector<T> out;
        out.reserve(value->size());
        for (size_t i = 0; i < value->size(); ++i) {
            try {
                out.push_back(T::fromJson((*value)[i]));
            } catch (const JsonError& e) {
                throw e.insideIndex(i);
            }
        }
        return out;
    } catch (const JsonError& e) {
        throw e.insideKey(key);
    }
}

}  // namespace

AccountDetails::User AccountDetails::User::fromJson(const Json& j) {
    json::expectObject(j);
    User u;
    u.id = json::required<std::string>(j, "id");
    u.displayName = json::required<std::string>(j, "displayName");
    u.createdAt = json::required<double>(j, "createdAt");
    u.hasRecovery = json::required<bool>(j, "hasRecovery");
    return u;
}

AccountDetails::Device AccountDetails::Device::fromJson(const Json& j) {
    json::expectObject(j);
    Device d;
    d.id = json::required<std::string>(j, "id");
    d.name = json::required<std::string>(j, "name");
    d.platform = json::required<std::string>(j, "platform");
    d.model = json::required<std::string>(j, "model");
    d.appVersion = json::required<std::string>(j, "appVersion");
    d.createdAt = json::required<double>(j, "createdAt");
    d.lastSeenAt = json::required<double>(j, "lastSeenAt");
    // One of the few members that may be absent: the record still decodes and the field stays
    // empty.
    d.lastSyncAt = json::optional<double>(j, "lastSyncAt");
    d.hasSyncKey = json::required<bool>(j, "hasSyncKey");
    d.activeSessions = json::required<int64_t>(j, "activeSessions");
    d.isCurrent = json::required<bool>(j, "isCurrent");
    d.encPublicKey = json::required<std::string>(j, "encPublicKey");
    return d;
}

AccountDetails::Passkey AccountDetails::Passkey::fromJson(const Json& j) {
    json::expectObject(j);
    Passkey p;
    p.id = json::required<std::string>(j, "id");
    p.label = json::required<std::string>(j, "label");
    p.synced = json::required<bool>(j, "synced");
    p.deviceType = json::optional<std::string>(j, "deviceType");
    p.createdAt = json::required<double>(j, "createdAt");
    p.lastUsedAt = json::optional<double>(j, "lastUsedAt");
    return p;
}

AccountDetails::Session AccountDetails::Session::fromJson(const Json& j) {
    json::expectObject(j);
    Session s;
    s.deviceId = json::required<std::string>(j, "deviceId");
    s.createdAt = json::required<double>(j, "createdAt");
    s.lastUsedAt = json::required<double>(j, "lastUsedAt");
    s.expiresAt = json::required<double>(j, "expiresAt");
    s.isCurrent = json::required<bool>(j, "isCurrent");
    return s;
}

AccountDetails::Sync AccountDetails::Sync::fromJson(const Json& j) {
    json::expectObject(j);
    Sync s;
    s.initialized = json::required<bool>(j, "initialized");
    s.keyVersion = json::optional<int64_t>(j, "keyVersion");
    s.hasEnvelope = json::required<bool>(j, "hasEnvelope");
    s.records = json::required<int64_t>(j, "records");
    return s;
}

AccountDetails AccountDetails::fromJson(const Json& j) {
    json::expectObject(j);
    AccountDetails d;
    // User has no codec of its own here, so DecodeOnly is passed to route the member through
    // User::fromJson.
    d.user = json::required<User, DecodeOnly<User>>(j, "user");
    d.currentDeviceId = json::required<std::string>(j, "currentDeviceId");
    // A missing list fails the whole record, while a present but empty one is accepted.
    d.devices = requiredList<Device>(j, "devices");
    d.passkeys = requiredList<Passkey>(j, "passkeys");
    d.sessions = requiredList<Session>(j, "sessions");
    d.sync = json::required<Sync, DecodeOnly<Sync>>(j, "sync");
    return d;
}

}  // namespace quarn
