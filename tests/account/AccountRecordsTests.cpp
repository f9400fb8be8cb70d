/*
 * Checks how account records are read from JSON and written back: the account details, the user,
 * the stored session, and the request and answer bodies of the service. The fromJson() functions
 * are strict: a required member that is missing or has the wrong type makes the whole record throw
 * JsonError, while an optional one may be left out. StoredSession::decode() differs in that it
 * answers none for text it cannot use. In the other direction, toJson() leaves absent optionals
 * out instead of writing null.
 */
#include "account/AccountDetails.hpp"
#include "account/AccountService.hpp"
#include "account/AccountUser.hpp"
#include "account/PendingDevice.hpp"
#include "account/StoredSession.hpp"
#include "account/SyncKeyStatus.hpp"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// Parses anew on each call, so a test can change or erase members of its copy freely. Devices,
// passkeys and sessions hold one element each, which is why the pointers used below all say index
// 0.
Json accountDetailsFixture() {
    return json::parse(R"({
      "user": {"id": "u-1", "displayName": "Ada", "createdAt": 1765900000000, "hasRecovery": true},
      "currentDeviceId": "d-1",
      "devices": [{"id": "d-1", "name": "Desk", "platform": "linux", "model": "Box", "appVersion": "1.0",
                   "createdAt": 1765900000000, "lastSeenAt": 1765900001000, "lastSyncAt": 1765900002000,
                   "hasSyncKey": true, "activeSessions": 2, "isCurrent": true, "encPublicKey": "AAAA"}],
      "passkeys": [{"id": "p-1", "label": "Key", "synced": false, "deviceType": "singleDevice",
                    "createdAt": 1765900000000, "lastUsedAt": 1765900003000}],
      "sessions": [{"deviceId": "d-1", "createdAt": 1, "lastUsedAt": 2, "expiresAt": 3, "isCurrent": true}],
      "sync": {"initialized": true, "keyVersion": 1, "hasEnvelope": false, "records": 12}
    })");
}

TEST(AccountRecordsTest, AccountDetailsDecodesWhole) {
    AccountDetails details = AccountDetails::fromJson(accountDetailsFixture());
    EXPECT_EQ(details.user.displayName, "Ada");
    ASSERT_EQ(details.devices.size(), 1u);
    EXPECT_EQ(details.devices[0].activeSessions, 2);
    // Times are decoded as doubles. This value lies far below 2^53, so a double holds it exactly
    // and a direct comparison works.
    EXPECT_EQ(details.devices[0].lastSyncAt, 1765900002000.0);
    ASSERT_EQ(details.passkeys.size(), 1u);
    EXPECT_EQ(details.passkeys[0].deviceType, "singleDevice");
    EXPECT_EQ(details.sync.keyVersion, 1);
    EXPECT_EQ(details.sync.records, 12);
    EXPECT_EQ(details, AccountDetails::fromJson(accountDetailsFixture()));
}

TEST(AccountRecordsTest, AccountDetailsFailsWholeWhenARequiredMemberIsMissingOrWrongAtAnyDepth) {
    struct Case {
        const char* pointer;  // JSON pointer of the member to change
        std::optional<Json> replacement;  // none: remove it
    };
    // The rows cover top-level members, nested objects and array elements, because a fault at any
    // depth must fail the whole record. The replacements show that nothing is converted: 1.5 is no
    // session count, 1 and "true" are no booleans, true is no key version, and null does not
    // satisfy a required member.
    const Case cases[] = {
        {"/user", {}},
        {"/user/hasRecovery", {}},
        {"/user/createdAt", {}},
        {"/currentDeviceId", {}},
        {"/devices", {}},
        {"/devices/0/encPublicKey", {}},
        {"/devices/0/hasSyncKey", {}},
        {"/passkeys/0/label", {}},
        {"/passkeys/0/synced", {}},
        {"/sessions", {}},
        {"/sessions/0/isCurrent", {}},
        {"/sync", {}},
        {"/sync/records", {}},
        {"/sync/hasEnvelope", {}},
        {"/user/createdAt", Json(nullptr)},
        {"/devices/0/activeSessions", Json(1.5)},
        {"/devices/0/hasSyncKey", Json(1)},
        {"/devices/0/isCurrent", Json("true")},
        {"/passkeys/0/deviceType", Json(3)},
        {"/sync/keyVersion", Json(true)},
        {"/devices", Json::object()},
    };
    for (const auto& c : cases) {
        // Starting from a new fixture keeps one row's damage out of the next, so each exception
        // comes from the row's own change.
        Json j = accountDetailsFixture();
        const Json::json_pointer pointer(c.pointer);
        if (c.replacement) {
            j[pointer] = *c.replacement;
        } else {
            // Removal goes through the parent: "/devices/0/hasSyncKey" splits into the object
            // "/devices/0" and the key "hasSyncKey". Erasing by key works because the last part of
            // each removed pointer names an object member, not an array index.
            j[pointer.parent_pointer()].erase(pointer.back());
        }
        EXPECT_THROW(AccountDetails::fromJson(j), JsonError) << c.pointer;
    }
}

TEST(AccountRecordsTest, OptionalMembersAbsentOrNullGiveNone) {
    // The first pass erases the members, the second sets them to null; both must decode to the
    // same result.
    for (const bool asNull : {false, true}) {
        Json j = accountDetailsFixture();
        for (auto [object, key] : {std::pair{"/passkeys/0", "deviceType"}, std::pair{"/passkeys/0", "lastUsedAt"},
                                   std::pair{"/devices/0", "lastSyncAt"}, std::pair{"/sync", "keyVersion"}}) {
            // This has to be a reference into j. With a copy the edits would be lost, and the
            // unchanged fixture would be decoded.
            Json& parent = j[Json::json_pointer(object)];
            if (asNull)
                parent[key] = nullptr;
            else
                parent.erase(key);
        }
        AccountDetails details = AccountDetails::fromJson(j);
        EXPECT_EQ(details.passkeys[0].deviceType, std::nullopt) << asNull;
        EXPECT_EQ(details.passkeys[0].lastUsedAt, std::nullopt) << asNull;
        EXPECT_EQ(details.devices[0].lastSyncAt, std::nullopt) << asNull;
        EXPECT_EQ(details.sync.keyVersion, std::nullopt) << asNull;
    }
}

TEST(AccountRecordsTest, AccountUserWithoutCreatedAtIsWrittenWithoutIt) {
    // An explicit null is read like an absent member and is not written back. The output has
    // displayName before id although the input has them the other way round, because object keys
    // are written in sorted order.
    for (const char* text : {R"({"id":"u-1","displayName":"Ada"})", R"({"id":"u-1","displayName":"Ada","createdAt":null})"}) {
        AccountUser user = AccountUser::fromJson(json::parse(text));
        EXPECT_EQ(user.createdAt, std::nullopt);
        EXPECT_EQ(json::write(user.toJson()), R"({"displayName":"Ada","id":"u-1"})");
    }
    AccountUser dated = AccountUser::fromJson(json::parse(R"({"id":"u-1","displayName":"Ada","createdAt":5})"));
    EXPECT_EQ(dated.createdAt, 5.0);
    // The date may be missing, the display name may not.
    EXPECT_THROW(AccountUser::fromJson(json::parse(R"({"id":"u-1"})")), JsonError);
}

TEST(AccountRecordsTest, StoredSessionRoundTripsUnderDeviceIDWhileTheAnswerSaysDeviceId) {
    // The expiry ends in half a millisecond, so the round trip also shows that fractions are
    // neither rounded nor cut off.
    StoredSession session{"tok", {"u-1", "Ada", std::nullopt}, "d-9", 1765900000123.5};
    const std::string text = session.encode();
    // The stored text spells the member deviceID while the backend's answer spells it deviceId.
    // Changing the stored spelling to match would make sessions that are already saved unreadable,
    // since decode() gives none for the other one.
    EXPECT_NE(text.find("\"deviceID\":\"d-9\""), std::string::npos) << text;
    EXPECT_EQ(text.find("createdAt"), std::string::npos) << text;
    EXPECT_EQ(StoredSession::decode(text), session);

    // The wire spelling is no stored session, and damaged text is none.
    EXPECT_EQ(StoredSession::decode(R"({"token":"t","user":{"id":"u","displayName":"A"},"deviceId":"d","expiresAt":1})"),
              std::nullopt);
    // A parse error does not leave decode() as an exception, unlike in fromJson(), so callers have
    // one result to handle for unusable text.
    EXPECT_EQ(StoredSession::decode("{\"token\":"), std::nullopt);
    EXPECT_EQ(StoredSession::decode(""), std::nullopt);

    // The sync part of this answer is complete without a record count, which the account details
    // require. Its hasEnvelope member is required in both, as the failing case below shows.
    auto answer = AccountService::SessionResponse::fromJson(json::parse(
        R"({"sessionToken":"t","expiresAt":9,"user":{"id":"u","displayName":"A"},"deviceId":"d",
            "sync":{"initialized":true,"hasEnvelope":false}})"));
    EXPECT_EQ(answer.deviceId, "d");
    EXPECT_TRUE(answer.sync.initialized);
    EXPECT_THROW(AccountService::SessionResponse::fromJson(json::parse(
                     R"({"sessionToken":"t","expiresAt":9,"user":{"id":"u","displayName":"A"},"deviceId":"d",
                         "sync":{"initialized":true}})")),
                 JsonError);
}

TEST(AccountRecordsTest, OKNeedsItsOneBooleanMember) {
    // Members the record does not know are ignored, but the value of ok must be a real boolean: 1,
    // "true" and null are refused, as is an array in place of the object.
    EXPECT_FALSE(AccountService::OK::fromJson(json::parse(R"({"ok":false})")).ok);
    EXPECT_TRUE(AccountService::OK::fromJson(json::parse(R"({"ok":true,"extra":1})")).ok);
    for (const char* text : {"{}", R"({"ok":1})", R"({"ok":"true"})", R"({"ok":null})", "[]"}) {
        EXPECT_THROW(AccountService::OK::fromJson(json::parse(text)), JsonError) << text;
    }
}

TEST(AccountRecordsTest, WireRecordsLeaveAbsentOptionalsOut) {
    // The first member is the id. While it is none, the written object has no id key at all.
    AccountService::DevicePayload payload{std::nullopt, "Desk", "linux", "Box", "1.0", "AAAA"};
    EXPECT_EQ(json::write(payload.toJson()),
              R"({"appVersion":"1.0","encPublicKey":"AAAA","model":"Box","name":"Desk","platform":"linux"})");
    payload.id = "d-1";
    EXPECT_EQ(payload.toJson()["id"], "d-1");

    // One template serves two requests. For a reauthentication both optionals are none and the
    // body has exactly two members; for a sign-in the device and the label are added.
    AccountService::VerifyBody<Json> reauth{"c-1", Json{{"id", "x"}}, std::nullopt, std::nullopt};
    Json body = reauth.toJson();
    EXPECT_EQ(body.size(), 2u);
    EXPECT_TRUE(body.contains("challengeId") && body.contains("credential"));
    AccountService::VerifyBody<Json> signIn{"c-1", Json{{"id", "x"}}, payload, std::string("Laptop")};
    EXPECT_EQ(signIn.toJson()["device"]["name"], "Desk");
    EXPECT_EQ(signIn.toJson()["label"], "Laptop");
}

TEST(AccountRecordsTest, KeysAnswerAndPendingDeviceAreStrict) {
    auto keys = AccountService::KeysResponse::fromJson(json::parse(R"({"initialized":true,"isHolder":false})"));
    EXPECT_EQ(keys.keyCheck, std::nullopt);
    EXPECT_FALSE(keys.envelope.has_value());
    // An envelope may be absent, but one that is present must be whole. An incomplete one fails
    // the entire answer and is not read as "no envelope".
    EXPECT_THROW(AccountService::KeysResponse::fromJson(json::parse(
                     R"({"initialized":true,"isHolder":false,"envelope":{"sealed":"x","fromDeviceId":"d"}})")),
                 JsonError);
    EXPECT_THROW(AccountService::KeysResponse::fromJson(json::parse(R"({"initialized":true})")), JsonError);

    Json pending = json::parse(
        R"({"id":"d-2","name":"Laptop","platform":"linux","model":"M","encPublicKey":"AAAA","createdAt":1})");
    EXPECT_EQ(PendingDevice::fromJson(pending).name, "Laptop");
    // Approving a device needs its public key, so an entry without one is already refused on
    // reading.
    pending.erase("encPublicKey");
    EXPECT_THROW(PendingDevice::fromJson(pending), JsonError);
}

// The code is part of the value, so comparing two waiting statuses also catches a changed code.
TEST(AccountRecordsTest, KeyStatusEqualityIncludesTheCode) {
    EXPECT_EQ(SyncKeyStatus::ready(), SyncKeyStatus::ready());
    EXPECT_NE(SyncKeyStatus::ready(), SyncKeyStatus::notSetUp());
    EXPECT_EQ(SyncKeyStatus::waitingForApproval("123 456"), SyncKeyStatus::waitingForApproval("123 456"));
    EXPECT_NE(SyncKeyStatus::waitingForApproval("123 456"), SyncKeyStatus::waitingForApproval("123 457"));
}

}  // namespace
