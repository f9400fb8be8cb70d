/*
 * Holds one account answer as plain values that own their data, so a copy can outlive the JSON it
 * came from. The outer fromJson builds the whole tree by calling the fromJson of the nested types,
 * and the defaulted equality operators let two answers be compared as a whole.
 */
#pragma once

#include "base/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// What the backend reports about the signed-in account (GET /api/account).
// Decoding is all or nothing: a required member missing at any depth fails the
// whole record. Times are milliseconds since 1970.
struct AccountDetails {
    struct User {
        std::string id;
        std::string displayName;
        double createdAt = 0;
        bool hasRecovery = false;
        static User fromJson(const Json& j);
        friend bool operator==(const User&, const User&) = default;
    };

    struct Device {
        std::string id;
        std::string name;
        std::string platform;
        std::string model;
        std::string appVersion;
        double createdAt = 0;
        double lastSeenAt = 0;
        // Optional in the answer; when empty, the account pane leaves the synchronized part out of
        // the device's line.
        std::optional<double> lastSyncAt;
        bool hasSyncKey = false;
        int64_t activeSessions = 0;
        bool isCurrent = false;
        std::string encPublicKey;
        static Device fromJson(const Json& j);
        friend bool operator==(const Device&, const Device&) = default;
    };

    struct Passkey {
        std::string id;
        std::string label;
        bool synced = false;
        // An absent value is kept apart from an empty string.
        std::optional<std::string> deviceType;
        double createdAt = 0;
        std::optional<double> lastUsedAt;
        static Passkey fromJson(const Json& j);
        friend bool operator==(const Passkey&, const Passkey&) = default;
    };

    struct Session {
        std::string deviceId;
        double createdAt = 0;
        double lastUsedAt = 0;
        double expiresAt = 0;
        bool isCurrent = false;
        static Session fromJson(const Json& j);
        friend bool operator==(const Session&, const Session&) = default;
    };

    struct Sync {
        bool initialized = false;
        // Stays empty when the answer has no version, so zero is not mistaken for one.
        std::optional<int64_t> keyVersion;
        bool hasEnvelope = false;
        int64_t records = 0;
        static Sync fromJson(const Json& j);
        friend bool operator==(const Sync&, const Sync&) = default;
    };

    User user;
    std::string currentDeviceId;
    std::vector<Device> devices;
    std::vector<Passkey> passkeys;
    std::vector<Session> sessions;
    Sync sync;

    static AccountDetails fromJson(const Json& j);
    // Compares the lists element by element in order: the same devices listed in another order
    // make two records unequal.
    friend bool operator==(const AccountDetails&, const AccountDetails&) = default;
};

}  // namespace quarn
