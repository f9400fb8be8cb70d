/*
 * Plays the account server for tests, on top of the in-memory FakeBackendState. A passkey ceremony
 * takes two calls: an options call stores a challenge, and a verify call consumes it, checks the
 * credential and changes the state. Sign-up, sign-in and recovery then attach a device and open a
 * session. The key routes pass the account key between devices as sealed envelopes, which are
 * stored here but not opened. Handlers turn a call down by throwing a Refusal, and check before
 * they change accounts, so a refused verify call spends its challenge but registers nothing.
 */
#include "support/account/FakeAccountRoutes.hpp"

#include "support/account/Base64Url.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/account/WebAuthnVerifier.hpp"
#include "sync/Crypto.hpp"

#include <algorithm>

namespace quarn::test {

namespace {

using Access = FakeBackend::Access;
using Body = FakeBackend::Body;
using Call = FakeBackend::Call;
using Refusal = FakeBackend::Refusal;
using Reply = FakeBackend::Reply;
using State = FakeBackendState;
using Purpose = State::Purpose;

// Times are in milliseconds, like call.now. Five minutes is 300000, the same figure the options
// below send as their timeout.
constexpr double kChallengeLifetime = 5.0 * 60 * 1000;
constexpr double kSessionLifetime = 30.0 * 24 * 3600 * 1000;
constexpr double kReauthenticationWindow = 5.0 * 60 * 1000;

Bytes randomBytes(size_t count) {
    Bytes bytes(count);
    crypto::randomBytes(bytes);
    return bytes;
}

// 32 random bytes come out as 43 characters without padding.
std::string randomToken() { return base64url::encode(randomBytes(32)); }

Refusal badRequest(std::string message) { return {400, "invalid_request", std::move(message)}; }

Json okReply() { return Json{{"ok", true}}; }

// Standard base64 of exactly `bytes` bytes (so `chars` characters).
void requireBase64(const std::string& text, size_t chars, size_t bytes, const char* name) {
    // Checks the text length as well as the decoded size: 32 bytes take 44 characters, 60 take 80
    // and 80 take 108. A caller must keep its two numbers in step.
    const auto decoded = base64::decode(text);
    if (text.size() != chars || !decoded || decoded->size() != bytes) {
        throw badRequest(std::string(name) + " must be base64 of " + std::to_string(bytes) + " bytes");
    }
}

std::string keyCheckOf(const std::string& keyProof) {
    // Hashes the base64 text of the proof, not the bytes it stands for; a client comparing key
    // checks has to hash the same text.
    const auto digest = crypto::sha256(std::span(reinterpret_cast<const uint8_t*>(keyProof.data()), keyProof.size()));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        // High half first, so the byte 0xAF becomes "af" and the digest becomes 64 lowercase
        // characters.
        out += kHex[b >> 4];
        out += kHex[b & 0x0f];
    }
    return out;
}

void requireKeyProof(const State::User& user, const std::string& proof) {
    // Must come first: deleting the sync data clears keyProof, and an empty proof would then match
    // in the comparison below.
    if (!user.syncInitialized) throw Refusal{404, "not_initialized", "Sync is not set up for this account."};
    if (proof != user.keyProof) throw Refusal{403, "key_mismatch", "The key proof does not match."};
}

// -- challenges ---------------------------------------------------------------

State::Challenge& newChallenge(Call& call, Purpose purpose) {
    State::Challenge challenge;
    challenge.id = call.state.newId("ch");
    challenge.bytes = randomBytes(32);
    challenge.purpose = purpose;
    challenge.expiresAt = call.now + kChallengeLifetime;
    // Ties the challenge to the user and the session that asked. Without a session both stay
    // empty, and takeChallenge skips its session test.
    if (call.session) {
        challenge.userId = call.session->userId;
        challenge.sessionToken = call.session->token;
    }
    auto [it, inserted] = call.state.challenges.emplace(challenge.id, std::move(challenge));
    // Refers to the stored challenge, so callers can still add what their ceremony needs, such as
    // a display name or the offered passkeys.
    return it->second;
}

// One use: a challenge is gone once a verify call names it, whatever follows.
State::Challenge takeChallenge(Call& call, Purpose purpose) {
    const std::string& id = call.text("challengeId");
    auto it = call.state.challenges.find(id);
    if (it == call.state.challenges.end()) throw Refusal{400, "invalid_challenge", "Unknown or used challenge."};
    State::Challenge challenge = std::move(it->second);
    call.state.challenges.erase(it);
    // Keeps ceremonies apart: an answer to a sign-in challenge cannot serve as a
    // re-authentication, for example.
    if (challenge.purpose != purpose) throw Refusal{400, "invalid_challenge", "The challenge is for another ceremony."};
    // The end time itself is already too late: a challenge made at 1000 is refused from 301000 on.
    if (challenge.expiresAt <= call.now) throw Refusal{400, "invalid_challenge", "The challenge has expired."};
    // Compares tokens and not users, so another session of the same user cannot finish the
    // ceremony either.
    if (!challenge.sessionToken.empty() && (!call.session || call.session->token != challenge.sessionToken)) {
        throw Refusal{400, "invalid_challenge", "The challenge belongs to another session."};
    }
    return challenge;
}

// Builds the reply to an options call that leads to a new passkey. Algorithm -7 is ES256, the
// P-256 signature that verifyAssertion later checks with a P256Key. A resident key is required
// because sign-in lists no credentials, so the authenticator must be able to find the passkey by
// itself. The exclude list names passkeys that the authenticator should not duplicate.
Json registrationOptions(const State::Challenge& challenge, const std::string& relyingParty, const Bytes& userHandle,
                         const std::string& userName, const std::vector<std::string>& exclude) {
    Json excluded = Json::array();
    for (const auto& id : exclude) excluded.push_back({{"type", "public-key"}, {"id", id}});
    return Json{{"challengeId", challenge.id},
                {"options",
                 {{"challenge", base64url::encode(challenge.bytes)},
                  {"rp", {{"id", relyingParty}, {"name", "Quarn Browser"}}},
                  {"user", {{"id", base64url::encode(userHandle)}, {"name", userName}, {"displayName", userName}}},
                  {"pubKeyCredParams", Json::array({{{"type", "public-key"}, {"alg", -7}}})},
                  {"timeout", 300000},
                  {"attestation", "none"},
                  {"excludeCredentials", excluded},
                  {"authenticatorSelection", {{"residentKey", "required"}, {"userVerification", "required"}}}}}};
}

// Builds the reply to an options call that leads to an assertion. At sign-in the allowed list is
// empty, which leaves the choice to the authenticator's discoverable passkeys; re-authentication
// fills it with the user's own.
Json authenticationOptions(const State::Challenge& challenge, const std::string& relyingParty) {
    Json allowed = Json::array();
    for (const auto& id : challenge.allowedCredentials) allowed.push_back({{"type", "public-key"}, {"id", id}});
    return Json{{"challengeId", challenge.id},
                {"options",
                 {{"challenge", base64url::encode(challenge.bytes)},
                  {"rpId", relyingParty},
                  {"allowCredentials", allowed},
                  {"timeout", 300000},
                  {"userVerification", "required"}}}};
}

std::vector<std::string> passkeyIdsOf(const State& state, const std::string& userId) {
    std::vector<std::string> ids;
    for (const auto& [id, passkey] : state.passkeys)
        if (passkey.userId == userId) ids.push_back(id);
    return ids;
}

// -- WebAuthn -------------------------------------------------------------------

template <typename Fn>
auto verified(Fn&& fn) {
    // Runs a verifier step and turns its refusal into a 400 answer that keeps the verifier's
    // reason. Other exceptions pass through unchanged.
    try {
        return fn();
    } catch (const WebAuthnVerifier::Refused& refused) {
        throw Refusal{400, "verification_failed", refused.what()};
    }
}

void registerPasskey(Call& call, const State::Challenge& challenge, const std::string& relyingParty,
                     const std::string& userId, const std::string& label) {
    // The credential must answer this very challenge for this relying party, and nothing is stored
    // until that has been checked.
    const auto registration = verified(
        [&] { return WebAuthnVerifier::verifyRegistration(call.object("credential"), challenge.bytes, relyingParty); });
    // Looks through the passkeys of all accounts, since credential ids are the keys of one shared
    // map.
    if (call.state.passkeys.contains(registration.credentialId)) {
        throw Refusal{409, "credential_exists", "This passkey is already registered."};
    }
    State::Passkey passkey;
    passkey.id = registration.credentialId;
    passkey.userId = userId;
    passkey.x = registration.x;
    passkey.y = registration.y;
    passkey.signCount = registration.signCount;
    passkey.label = label;
    // Two separate facts: a passkey that may be backed up but is not yet has device type
    // multiDevice and synced false.
    passkey.synced = registration.backedUp;
    passkey.deviceType = registration.backupEligible ? "multiDevice" : "singleDevice";
    passkey.attestationFormat = registration.format;
    passkey.createdAt = call.now;
    call.state.passkeys.emplace(passkey.id, std::move(passkey));
}

// The passkey that made the assertion, after its signature and counter checked out.
State::Passkey& verifyAssertion(Call& call, const State::Challenge& challenge, const std::string& relyingParty) {
    // The assertion is read before it is verified, because its credential id is what leads to the
    // public key and the stored counter.
    const auto assertion = verified([&] { return WebAuthnVerifier::readAssertion(call.object("credential")); });
    auto it = call.state.passkeys.find(assertion.credentialId);
    if (it == call.state.passkeys.end()) throw Refusal{400, "unknown_credential", "This passkey is not registered."};
    State::Passkey& passkey = it->second;
    // A sign-in challenge made without a session names no user, so a passkey of any account may
    // answer it. Otherwise the passkey must belong to the challenge's user.
    if (!challenge.userId.empty() && passkey.userId != challenge.userId) {
        throw Refusal{403, "credential_not_allowed", "This passkey belongs to another account."};
    }
    // The offered list is enforced for re-authentication alone; sign-in offers an empty list, and
    // this test would refuse everybody.
    if (challenge.purpose == Purpose::reauthentication &&
        std::find(challenge.allowedCredentials.begin(), challenge.allowedCredentials.end(), passkey.id) ==
            challenge.allowedCredentials.end()) {
        throw Refusal{403, "credential_not_allowed", "This passkey was not offered."};
    }
    // An authenticator may leave the user handle out. When it sends one, it must be the handle
    // given to the passkey's owner at sign-up.
    if (assertion.userHandle && *assertion.userHandle != call.state.users.at(passkey.userId).handle) {
        throw Refusal{400, "verification_failed", "the user handle is not the passkey's user"};
    }
    const auto key = P256Key::fromPublic(passkey.x, passkey.y);
    // The old counter goes into the check and the new one comes out. If the verifier refuses, the
    // assignment does not happen and the old counter stays.
    passkey.signCount = verified([&] {
        return WebAuthnVerifier::verifyAssertion(assertion, challenge.bytes, relyingParty, *key, passkey.signCount);
    });
    passkey.lastUsedAt = call.now;
    return passkey;
}

// -- devices and sessions --------------------------------------------------------

struct DevicePayload {
    std::optional<std::string> id;
    std::string name, platform, model, appVersion, encPublicKey;
};

DevicePayload readDevice(const Call& call) {
    const Json& device = call.object("device");
    // A second Call with the device object as its body, so that allowOnly and the text readers
    // check the nested fields just as they do those of a whole request.
    Call view{call.method, call.path, call.rawPath, call.query, {}, call.headers, {}, device, call.now, call.state};
    view.allowOnly({"id", "name", "platform", "model", "appVersion", "encPublicKey"});
    DevicePayload out{view.optionalText("id"),   view.text("name"),       view.text("platform"),
                      view.text("model"),        view.text("appVersion"), view.text("encPublicKey")};
    requireBase64(out.encPublicKey, 44, 32, "encPublicKey");
    return out;
}

// The device named by the payload when it is this user's, else a new one.
State::Device& adoptDevice(Call& call, const std::string& userId, const DevicePayload& payload, bool keepId) {
    State::Device* device = nullptr;
    // An id that is unknown or belongs to another user is not refused. The client gets a new
    // device and learns its id from the session reply.
    if (keepId && payload.id) {
        auto it = call.state.devices.find(*payload.id);
        if (it != call.state.devices.end() && it->second.userId == userId) device = &it->second;
    }
    if (!device) {
        State::Device fresh;
        fresh.id = call.state.newId("d");
        fresh.userId = userId;
        fresh.createdAt = call.now;
        device = &call.state.devices.emplace(fresh.id, std::move(fresh)).first->second;
    }
    // Signing in again with the same key keeps the holder flag and any waiting envelope, so the
    // device need not be approved again.
    if (device->encPublicKey != payload.encPublicKey) {
        // A new key-agreement key cannot open what was sealed to the old one.
        device->hasSyncKey = false;
        device->envelope.reset();
    }
    // The description is overwritten at each sign-in, so a renamed or updated device shows its
    // current details. The id, owner and creation time stay.
    device->name = payload.name;
    device->platform = payload.platform;
    device->model = payload.model;
    device->appVersion = payload.appVersion;
    device->encPublicKey = payload.encPublicKey;
    device->lastSeenAt = call.now;
    return *device;
}

Reply sessionReply(Call& call, const State::User& user, const State::Device& device) {
    // Opens a new session beside the existing ones; earlier sessions of the same device are not
    // ended.
    State::Session session{randomToken(), user.id, device.id, call.now, call.now, call.now + kSessionLifetime, {}};
    // The body is built before the session is moved into the map, as it reads the token and expiry
    // from it.
    Json body = {{"sessionToken", session.token},
                 {"expiresAt", session.expiresAt},
                 {"user", {{"id", user.id}, {"displayName", user.displayName}, {"createdAt", user.createdAt}}},
                 {"deviceId", device.id},
                 {"sync", {{"initialized", user.syncInitialized}, {"hasEnvelope", device.envelope.has_value()}}}};
    call.state.sessions.emplace(session.token, std::move(session));
    return Reply::ok(std::move(body));
}

void requireRecentReauthentication(const Call& call) {
    const auto& at = call.session->reauthenticatedAt;
    // Confirmed at time t, the session may do guarded actions up to and including t + 300000. A
    // session that has not been through the re-authentication route is refused.
    if (!at || call.now - *at > kReauthenticationWindow) {
        throw Refusal{403, "reauthentication_required", "Confirm with your passkey first."};
    }
}

void removeSessionsWhere(State& state, const std::function<bool(const State::Session&)>& matches) {
    std::erase_if(state.sessions, [&](const auto& entry) { return matches(entry.second); });
}

// -- account key ------------------------------------------------------------------

std::string tampered(const std::string& sealed) {
    // Changes one bit of the last byte, so the text is still valid base64 of the same length and
    // the damage shows up when the envelope is opened. Text that cannot be decoded gets an extra
    // character, so the result differs from the input either way.
    auto bytes = base64::decode(sealed);
    if (!bytes || bytes->empty()) return sealed + "A";
    bytes->back() ^= 0x01;
    return base64::encode(*bytes);
}

Json accountDetails(const Call& call) {
    const State& state = call.state;
    const State::User& user = call.user();
    Json devices = Json::array();
    for (const auto& [id, device] : state.devices) {
        if (device.userId != user.id) continue;
        // Expired sessions can still be in the map, so they are filtered by time here, and again
        // in the session list below.
        const auto active = std::count_if(state.sessions.begin(), state.sessions.end(), [&](const auto& entry) {
            return entry.second.deviceId == id && entry.second.expiresAt > call.now;
        });
        Json entry = {{"id", id},
                      {"name", device.name},
                      {"platform", device.platform},
                      {"model", device.model},
                      {"appVersion", device.appVersion},
                      {"createdAt", device.createdAt},
                      {"lastSeenAt", device.lastSeenAt},
                      {"hasSyncKey", device.hasSyncKey},
                      {"activeSessions", active},
                      {"isCurrent", id == call.session->deviceId},
                      {"encPublicKey", device.encPublicKey}};
        // Optional values are left out of the entry when unset, not sent as null.
        if (device.lastSyncAt) entry["lastSyncAt"] = *device.lastSyncAt;
        devices.push_back(std::move(entry));
    }
    Json passkeys = Json::array();
    for (const auto& [id, passkey] : state.passkeys) {
        if (passkey.userId != user.id) continue;
        Json entry = {{"id", id}, {"label", passkey.label}, {"synced", passkey.synced}, {"createdAt", passkey.createdAt}};
        if (passkey.deviceType) entry["deviceType"] = *passkey.deviceType;
        if (passkey.lastUsedAt) entry["lastUsedAt"] = *passkey.lastUsedAt;
        passkeys.push_back(std::move(entry));
    }
    Json sessions = Json::array();
    for (const auto& [token, session] : state.sessions) {
        if (session.userId != user.id || session.expiresAt <= call.now) continue;
        // The token is not part of the entry. It serves only to mark the current session, as one
        // device can have several.
        sessions.push_back({{"deviceId", session.deviceId},
                            {"createdAt", session.createdAt},
                            {"lastUsedAt", session.lastUsedAt},
                            {"expiresAt", session.expiresAt},
                            {"isCurrent", token == call.session->token}});
    }
    Json sync = {{"initialized", user.syncInitialized},
                 {"hasEnvelope", call.device().envelope.has_value()},
                 {"records", user.records}};
    // The version outlives a deletion of the sync data, so it is reported only while a key is in
    // place.
    if (user.syncInitialized) sync["keyVersion"] = user.keyVersion;
    return Json{{"user",
                 {{"id", user.id},
                  {"displayName", user.displayName},
                  {"createdAt", user.createdAt},
                  {"hasRecovery", !user.recoveryAuth.empty()}}},
                {"currentDeviceId", call.session->deviceId},
                {"devices", devices},
                {"passkeys", passkeys},
                {"sessions", sessions},
                {"sync", sync}};
}

}  // namespace

void FakeAccountRoutes::install(FakeBackend& backend) {
    // The handlers capture this string by copy, because they run after install has returned.
    const std::string rp = backend.relyingParty();

    // -- sign-up --------------------------------------------------------------------
    backend.route("POST", "/api/auth/register/options", Access::open, Body::json, [rp](Call& call) {
        call.allowOnly({"displayName", "inviteCode"});
        const std::string& displayName = call.text("displayName");
        // The field is accepted, but its value plays no part in the sign-up.
        call.optionalText("inviteCode");
        if (displayName.empty()) throw badRequest("the display name is empty");
        // There is no user record until the verify call succeeds, so the name and the new user
        // handle wait in the challenge. An abandoned sign-up leaves no account behind.
        State::Challenge& challenge = newChallenge(call, Purpose::signUp);
        challenge.displayName = displayName;
        challenge.userHandle = randomBytes(16);
        return Reply::ok(registrationOptions(challenge, rp, challenge.userHandle, displayName, {}));
    });

    backend.route("POST", "/api/auth/register/verify", Access::open, Body::json, [rp](Call& call) {
        call.allowOnly({"challengeId", "credential", "device"});
        const State::Challenge challenge = takeChallenge(call, Purpose::signUp);
        // The device is read before the passkey is registered, so a malformed one cannot leave a
        // passkey without an account.
        const DevicePayload payload = readDevice(call);
        State::User user;
        user.id = call.state.newId("u");
        user.displayName = challenge.displayName;
        user.handle = challenge.userHandle;
        user.createdAt = call.now;
        // Runs before the user is stored: if the credential is refused, no empty account remains.
        // The user id is already fixed, so the passkey can refer to it.
        registerPasskey(call, challenge, rp, user.id, "Passkey");
        const State::User& stored = call.state.users.emplace(user.id, user).first->second;
        // A new account has no devices yet: an id sent along names nothing of it.
        const State::Device& device = adoptDevice(call, stored.id, payload, false);
        return sessionReply(call, stored, device);
    });

    // -- sign-in --------------------------------------------------------------------
    backend.route("POST", "/api/auth/login/options", Access::open, Body::json, [rp](Call& call) {
        call.allowOnly({});
        // The caller does not say who it is; the passkey that answers decides the account in the
        // verify call.
        return Reply::ok(authenticationOptions(newChallenge(call, Purpose::signIn), rp));
    });

    backend.route("POST", "/api/auth/login/verify", Access::open, Body::json, [rp](Call& call) {
        call.allowOnly({"challengeId", "credential", "device"});
        const State::Challenge challenge = takeChallenge(call, Purpose::signIn);
        const DevicePayload payload = readDevice(call);
        const State::Passkey& passkey = verifyAssertion(call, challenge, rp);
        const State::User& user = call.state.users.at(passkey.userId);
        // Keeping the id lets a returning device continue as itself, with its sync key state,
        // instead of adding another entry to the account.
        const State::Device& device = adoptDevice(call, user.id, payload, true);
        return sessionReply(call, user, device);
    });

    // -- recovery -------------------------------------------------------------------
    backend.route("POST", "/api/auth/recover/options", Access::open, Body::json, [rp](Call& call) {
        call.allowOnly({"userId", "recoveryAuth"});
        const std::string& userId = call.text("userId");
        const std::string& recoveryAuth = call.text("recoveryAuth");
        requireBase64(recoveryAuth, 44, 32, "recoveryAuth");
        auto it = call.state.users.find(userId);
        // The same answer for an unknown user and a wrong key: nothing to probe.
        if (it == call.state.users.end() || it->second.recoveryAuth.empty() ||
            it->second.recoveryAuth != recoveryAuth) {
            throw Refusal{403, "recovery_failed", "The recovery key does not match an account."};
        }
        State::Challenge& challenge = newChallenge(call, Purpose::recovery);
        // An open call has no session to take the user from, so the account is set by hand. The
        // verify call finds it through this field.
        challenge.userId = userId;
        // No passkeys are excluded, so an authenticator that still holds one for this account can
        // take part in the recovery.
        return Reply::ok(registrationOptions(challenge, rp, it->second.handle, it->second.displayName, {}));
    });

    backend.route("POST", "/api/auth/recover/verify", Access::open, Body::json, [rp](Call& call) {
        call.allowOnly({"challengeId", "credential", "device"});
        const State::Challenge challenge = takeChallenge(call, Purpose::recovery);
        const DevicePayload payload = readDevice(call);
        auto it = call.state.users.find(challenge.userId);
        if (it == call.state.users.end()) throw Refusal{404, "unknown_user", "The account no longer exists."};
        // Adds a passkey and leaves the earlier ones registered. Recovery restores the sign-in
        // only; the sync key is fetched through the key routes.
        registerPasskey(call, challenge, rp, it->second.id, "Passkey");
        const State::Device& device = adoptDevice(call, it->second.id, payload, true);
        return sessionReply(call, it->second, device);
    });

    // -- re-authentication ----------------------------------------------------------
    backend.route("POST", "/api/auth/reauth/options", Access::signedIn, Body::json, [rp](Call& call) {
        call.allowOnly({});
        State::Challenge& challenge = newChallenge(call, Purpose::reauthentication);
        // verifyAssertion compares the answering passkey with this list, so one added after this
        // call does not count.
        challenge.allowedCredentials = passkeyIdsOf(call.state, call.session->userId);
        return Reply::ok(authenticationOptions(challenge, rp));
    });

    backend.route("POST", "/api/auth/reauth/verify", Access::signedIn, Body::json, [rp](Call& call) {
        call.allowOnly({"challengeId", "credential"});
        const State::Challenge challenge = takeChallenge(call, Purpose::reauthentication);
        verifyAssertion(call, challenge, rp);
        // The time is kept on the session, so confirming here does not unlock guarded actions in
        // the user's other sessions.
        call.session->reauthenticatedAt = call.now;
        return Reply::ok(okReply());
    });

    // -- passkeys -------------------------------------------------------------------
    backend.route("POST", "/api/auth/passkeys/options", Access::signedIn, Body::json, [rp](Call& call) {
        call.allowOnly({});
        const State::User& user = call.user();
        State::Challenge& challenge = newChallenge(call, Purpose::addPasskey);
        // Lists the user's present passkeys as excluded, so that an authenticator holding one of
        // them does not make a second.
        return Reply::ok(
            registrationOptions(challenge, rp, user.handle, user.displayName, passkeyIdsOf(call.state, user.id)));
    });

    backend.route("POST", "/api/auth/passkeys/verify", Access::signedIn, Body::json, [rp](Call& call) {
        call.allowOnly({"challengeId", "credential", "label"});
        const State::Challenge challenge = takeChallenge(call, Purpose::addPasskey);
        const std::string label = call.optionalText("label").value_or("Passkey");
        registerPasskey(call, challenge, rp, call.session->userId, label);
        return Reply::ok(okReply());
    });

    backend.route("DELETE", "/api/auth/passkeys/{id}", Access::signedIn, Body::none, [](Call& call) {
        requireRecentReauthentication(call);
        auto it = call.state.passkeys.find(call.params.at("id"));
        // Another user's passkey gets the same answer as one that does not exist, so the reply
        // does not give away that the id is in use.
        if (it == call.state.passkeys.end() || it->second.userId != call.session->userId) {
            throw Refusal{404, "unknown_passkey", "No such passkey."};
        }
        call.state.passkeys.erase(it);
        return Reply::ok(okReply());
    });

    // -- devices and sessions -------------------------------------------------------
    backend.route("DELETE", "/api/devices/{id}", Access::signedIn, Body::none, [](Call& call) {
        const std::string id = call.params.at("id");
        auto it = call.state.devices.find(id);
        if (it == call.state.devices.end() || it->second.userId != call.session->userId) {
            throw Refusal{404, "unknown_device", "No such device."};
        }
        // Worked out before anything is removed, since removing the own device also removes the
        // session that is read here.
        const bool self = id == call.session->deviceId;
        call.state.devices.erase(it);
        // Without this the removed device could go on using its tokens, and call.device() would
        // have no record to return for them.
        removeSessionsWhere(call.state, [&](const State::Session& s) { return s.deviceId == id; });
        call.session = nullptr;  // may be gone
        return Reply::ok(Json{{"ok", true}, {"signedOutSelf", self}});
    });

    backend.route("POST", "/api/auth/logout", Access::signedIn, Body::json, [](Call& call) {
        call.allowOnly({});
        call.state.sessions.erase(call.session->token);
        // The session has just been erased, so the pointer is cleared and nothing can follow it
        // after the handler.
        call.session = nullptr;
        return Reply::ok(okReply());
    });

    backend.route("POST", "/api/auth/logout-all", Access::signedIn, Body::json, [](Call& call) {
        call.allowOnly({});
        // A copy, because the removal below destroys the session that holds the original.
        const std::string userId = call.session->userId;
        removeSessionsWhere(call.state, [&](const State::Session& s) { return s.userId == userId; });
        call.session = nullptr;
        return Reply::ok(okReply());
    });

    backend.route("GET", "/api/account", Access::signedIn, Body::none,
                  [](Call& call) { return Reply::ok(accountDetails(call)); });

    backend.route("DELETE", "/api/account", Access::signedIn, Body::none, [](Call& call) {
        requireRecentReauthentication(call);
        // Copied for the same reason: the id is still needed after the session is gone, to erase
        // the user.
        const std::string userId = call.session->userId;
        State& state = call.state;
        std::erase_if(state.passkeys, [&](const auto& e) { return e.second.userId == userId; });
        std::erase_if(state.devices, [&](const auto& e) { return e.second.userId == userId; });
        // Takes ceremonies in progress along, including a recovery begun for this account, so none
        // of them can be finished after the deletion.
        std::erase_if(state.challenges, [&](const auto& e) { return e.second.userId == userId; });
        removeSessionsWhere(state, [&](const State::Session& s) { return s.userId == userId; });
        state.users.erase(userId);
        call.session = nullptr;
        return Reply::ok(okReply());
    });

    // -- account key ----------------------------------------------------------------
    backend.route("POST", "/api/sync/keys/bootstrap", Access::signedIn, Body::json, [](Call& call) {
        call.allowOnly({"keyProof", "recoveryBlob", "recoveryAuth"});
        const std::string& keyProof = call.text("keyProof");
        const std::string& recoveryBlob = call.text("recoveryBlob");
        const std::string& recoveryAuth = call.text("recoveryAuth");
        // All three formats are checked before the state is touched, so a bad field cannot leave a
        // half-replaced key.
        requireBase64(keyProof, 44, 32, "keyProof");
        requireBase64(recoveryBlob, 80, 60, "recoveryBlob");
        requireBase64(recoveryAuth, 44, 32, "recoveryAuth");
        State::User& user = call.user();
        State::Device& device = call.device();
        // Only a device that holds the current key may replace it.
        if (user.syncInitialized && !device.hasSyncKey) {
            throw Refusal{409, "already_initialized", "Sync is already set up for this account."};
        }
        user.syncInitialized = true;
        user.keyProof = keyProof;
        user.recoveryBlob = recoveryBlob;
        user.recoveryAuth = recoveryAuth;
        // Goes up with every bootstrap and is not reset when the sync data is deleted, so a key
        // set up later has a higher version than the one before.
        ++user.keyVersion;
        for (auto& [id, other] : call.state.devices) {
            if (other.userId != user.id) continue;
            // The caller becomes the sole holder. Flags and envelopes of the user's other devices
            // belong to the replaced key, so they are cleared, and those devices show up as
            // pending again.
            other.hasSyncKey = id == device.id;
            other.envelope.reset();
        }
        return Reply::ok(okReply());
    });

    backend.route("GET", "/api/sync/keys", Access::signedIn, Body::none, [](Call& call) {
        const State::User& user = call.user();
        const State::Device& device = call.device();
        Json body = {{"initialized", user.syncInitialized}, {"isHolder", device.hasSyncKey}};
        // Lets a client test whether the key it holds is the current one without being sent the
        // proof. The omitKeyCheck switch simulates an answer without that field.
        if (user.syncInitialized && !call.state.omitKeyCheck) body["keyCheck"] = keyCheckOf(user.keyProof);
        // Reading does not use the envelope up: it stays until the device claims the key, the key
        // is replaced or deleted, or the device signs in with a new public key.
        if (device.envelope) {
            body["envelope"] = {
                {"sealed", call.state.tamperEnvelopes ? tampered(device.envelope->sealed) : device.envelope->sealed},
                {"fromDeviceId", device.envelope->fromDeviceId},
                {"fromDeviceName", device.envelope->fromDeviceName}};
        }
        return Reply::ok(std::move(body));
    });

    backend.route("GET", "/api/sync/keys/recovery", Access::signedIn, Body::none, [](Call& call) {
        const State::User& user = call.user();
        if (!user.syncInitialized) throw Refusal{404, "not_initialized", "Sync is not set up for this account."};
        // Any signed-in device may fetch the blob, holder or not, since a device without the key
        // is the one that needs it. The key check lets it confirm the key it recovers.
        return Reply::ok(Json{{"recoveryBlob", user.recoveryBlob}, {"keyCheck", keyCheckOf(user.keyProof)}});
    });

    backend.route("POST", "/api/sync/keys/claim", Access::signedIn, Body::json, [](Call& call) {
        call.allowOnly({"keyProof"});
        // The proof shows that the device really has the key, whether from an envelope or from the
        // recovery blob; the route does not ask which.
        requireKeyProof(call.user(), call.text("keyProof"));
        State::Device& device = call.device();
        device.hasSyncKey = true;
        // The envelope has served its purpose once the device holds the key.
        device.envelope.reset();
        return Reply::ok(okReply());
    });

    backend.route("PUT", "/api/sync/keys/recovery", Access::signedIn, Body::json, [](Call& call) {
        call.allowOnly({"keyProof", "recoveryBlob", "recoveryAuth"});
        const std::string& keyProof = call.text("keyProof");
        const std::string& recoveryBlob = call.text("recoveryBlob");
        const std::string& recoveryAuth = call.text("recoveryAuth");
        requireBase64(keyProof, 44, 32, "keyProof");
        requireBase64(recoveryBlob, 80, 60, "recoveryBlob");
        requireBase64(recoveryAuth, 44, 32, "recoveryAuth");
        State::User& user = call.user();
        // Replacing the recovery data requires the current key but does not change it: the
        // version, the holders and the envelopes stay as they are, unlike after a bootstrap.
        requireKeyProof(user, keyProof);
        user.recoveryBlob = recoveryBlob;
        user.recoveryAuth = recoveryAuth;
        return Reply::ok(okReply());
    });

    backend.route("GET", "/api/sync/keys/pending", Access::signedIn, Body::none, [](Call& call) {
        const State::User& user = call.user();
        Json devices = Json::array();
        for (const auto& [id, device] : call.state.devices) {
            // Leaves the user's other devices that have neither the key nor an envelope. An
            // approved device drops off the list at once, before it has claimed the key. While
            // sync is not set up, the list is empty.
            if (!user.syncInitialized || device.userId != user.id || id == call.session->deviceId ||
                device.hasSyncKey || device.envelope) {
                continue;
            }
            devices.push_back({{"id", id},
                               {"name", device.name},
                               {"platform", device.platform},
                               {"model", device.model},
                               {"encPublicKey", device.encPublicKey},
                               {"createdAt", device.createdAt}});
        }
        return Reply::ok(Json{{"devices", devices}});
    });

    backend.route("POST", "/api/sync/keys/approve", Access::signedIn, Body::json, [](Call& call) {
        call.allowOnly({"deviceId", "encPublicKey", "envelope", "keyProof"});
        const std::string& deviceId = call.text("deviceId");
        const std::string& encPublicKey = call.text("encPublicKey");
        const std::string& envelope = call.text("envelope");
        const std::string& keyProof = call.text("keyProof");
        requireBase64(encPublicKey, 44, 32, "encPublicKey");
        requireBase64(envelope, 108, 80, "envelope");
        requireBase64(keyProof, 44, 32, "keyProof");
        // The approver is checked by its proof, not by its hasSyncKey flag, so it need not have
        // claimed the key first.
        requireKeyProof(call.user(), keyProof);
        auto it = call.state.devices.find(deviceId);
        // Unknown devices, those of other users and the caller itself get one and the same answer.
        if (it == call.state.devices.end() || it->second.userId != call.session->userId ||
            deviceId == call.session->deviceId) {
            throw Refusal{404, "unknown_device", "No such device waits for the key."};
        }
        // Sealed to another key than the device has: it could never open it.
        if (it->second.encPublicKey != encPublicKey) {
            throw Refusal{409, "device_key_changed", "The device's key has changed."};
        }
        const State::Device& approver = call.device();
        // Records the approver's id and name along with the envelope, so the receiving device can
        // show who let it in. A later approval replaces an envelope that is still waiting.
        it->second.envelope = State::Envelope{envelope, approver.id, approver.name};
        return Reply::ok(okReply());
    });

    backend.route("DELETE", "/api/sync/data", Access::signedIn, Body::none, [](Call& call) {
        State::User& user = call.user();
        // This route takes no body, so the proof travels in a header.
        const auto proof = call.headers.get("X-Quarn-Key-Proof");
        if (!proof) throw Refusal{403, "key_mismatch", "The key proof is missing."};
        requireKeyProof(user, *proof);
        // With this flag off, bootstrap accepts a new key from any of the user's devices, holder
        // or not.
        user.syncInitialized = false;
        user.keyProof.clear();
        user.recoveryBlob.clear();
        // An empty recoveryAuth also switches account recovery off until a new key is set up,
        // since the recovery route refuses accounts without one.
        user.recoveryAuth.clear();
        user.records = 0;
        for (auto& [id, device] : call.state.devices) {
            if (device.userId != user.id) continue;
            // No device may keep counting as a holder of the deleted key, or it would be let past
            // the holder test once another device has set up a new one.
            device.hasSyncKey = false;
            device.envelope.reset();
        }
        return Reply::ok(okReply());
    });
}

}  // namespace quarn::test
