#pragma once

#include "support/ScratchFolder.hpp"

#include <string>

typedef struct _GSubprocess GSubprocess;

namespace quarn::test {

// gnome-keyring-daemon (Secret Service only) on the session bus, with a fresh
// login keyring unlocked by a known password and its files in a temporary
// home folder. Ready when constructed; stopped when destroyed, after which
// the session bus has no Secret Service until the next one starts.
// libsecret's shared proxy is dropped both times, so each keyring is met
// afresh. Needs a private session bus (PrivateSessionBus.hpp), as every
// GUI test process has.
class TestKeyring {
public:
    static constexpr const char* password = "testpass";

    TestKeyring();  // throws std::runtime_error when the keyring does not come up
    ~TestKeyring();
    TestKeyring(const TestKeyring&) = delete;
    TestKeyring& operator=(const TestKeyring&) = delete;

    // Locks the login keyring (the default collection).
    void lockDefaultCollection();

    // The daemon's home folder, where its keyring files live.
    const std::filesystem::path& home() const { return home_.path(); }

private:
    ScratchFolder home_{"quarn-keyring"};
    GSubprocess* daemon_ = nullptr;
};

}  // namespace quarn::test
