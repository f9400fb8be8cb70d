#pragma once

namespace quarn::test {

class FakeBackend;

// The account, passkey, device and account-key routes of the fake backend, with
// WebAuthn really verified: sign-up, sign-in, recovery, re-authentication,
// passkeys, devices, sessions, the account key's proof, recovery copy and
// envelopes, and the account details.
class FakeAccountRoutes {
public:
    static void install(FakeBackend& backend);
};

}  // namespace quarn::test
