#pragma once

#include "base/Base64.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarn::test {

// Everything the fake backend knows, in memory. Times are milliseconds since
// 1970 from the backend's clock. Routes read and change it under the backend's
// lock; tests read copies through FakeBackend.
struct FakeBackendState {
    struct User {
        std::string id;
        std::string displayName;
        Bytes handle;  // the WebAuthn user handle
        double createdAt = 0;
        // The account key as the backend knows it: its proof, never the key.
        bool syncInitialized = false;
        std::string keyProof;
        std::string recoveryBlob;
        std::string recoveryAuth;
        int64_t keyVersion = 0;
        int64_t records = 0;
    };

    struct Passkey {
        std::string id;  // base64url credential id
        std::string userId;
        Bytes x, y;      // P-256 public key
        uint32_t signCount = 0;
        std::string label;
        bool synced = false;
        std::optional<std::string> deviceType;
        std::string attestationFormat;
        double createdAt = 0;
        std::optional<double> lastUsedAt;
    };

    // The account key sealed by one device to another.
    struct Envelope {
        std::string sealed;
        std::string fromDeviceId;
        std::string fromDeviceName;
    };

    struct Device {
        std::string id;
        std::string userId;
        std::string name;
        std::string platform;
        std::string model;
        std::string appVersion;
        std::string encPublicKey;
        double createdAt = 0;
        double lastSeenAt = 0;
        std::optional<double> lastSyncAt;
        bool hasSyncKey = false;
        std::optional<Envelope> envelope;
    };

    struct Session {
        std::string token;
        std::string userId;
        std::string deviceId;
        double createdAt = 0;
        double lastUsedAt = 0;
        double expiresAt = 0;
        std::optional<double> reauthenticatedAt;
    };

    enum class Purpose { signUp, signIn, recovery, reauthentication, addPasskey };

    struct Challenge {
        std::string id;
        Bytes bytes;
        Purpose purpose = Purpose::signIn;
        std::string userId;        // bound user; empty for sign-up and sign-in
        std::string sessionToken;  // bound session of the signed-in ceremonies
        std::string displayName;   // sign-up
        Bytes userHandle;          // sign-up
        std::vector<std::string> allowedCredentials;  // re-authentication
        double expiresAt = 0;
    };

    // Controls of misbehaviour.
    bool omitKeyCheck = false;     // GET /api/sync/keys leaves keyCheck out
    bool tamperEnvelopes = false;  // envelopes are delivered with one bit changed

    std::map<std::string, User> users;
    std::map<std::string, Passkey> passkeys;  // by credential id
    std::map<std::string, Device> devices;
    std::map<std::string, Session> sessions;  // by token
    std::map<std::string, Challenge> challenges;

    // "u-3", "d-4", …: unique within the backend's life.
    std::string newId(const std::string& prefix) { return prefix + "-" + std::to_string(++lastId); }
    uint64_t lastId = 0;
};

}  // namespace quarn::test
