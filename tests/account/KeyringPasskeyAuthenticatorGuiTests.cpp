/*
 * Runs one passkey sign-up and one sign-in through the real GTK sheet, over a keyring set up for
 * the test. Each ceremony is started on the authorizer, its sheet is clicked by widget name, and
 * the main loop runs until the callback fills an optional. The sign-in needs the sign-up first: it
 * uses the passkey stored there and is checked against the public key taken from that
 * registration. At the end the private key is read from the keyring item and searched for on disk.
 */
#include "account/KeyringPasskeyAuthenticator.hpp"
#include "account/PasskeyCeremony.hpp"
#include "account/WebAuthnJSON.hpp"
#include "platform/SystemPasskeyAuthorizer.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/secret/KeychainStore.hpp"
#include "support/ScratchFolder.hpp"
#include "support/account/WebAuthnVerifier.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/TestKeyring.hpp"
#include "support/gui/WidgetLookup.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace quarn;
using quarn::test::ScratchFolder;
using quarn::test::TestKeyring;
using quarn::test::WebAuthnVerifier;

namespace {

const std::string kRelyingParty = "quarn.test";

// Files under `folder` whose bytes contain `needle`.
std::vector<std::string> filesHolding(const std::filesystem::path& folder, const std::string& needle) {
    std::vector<std::string> found;
    std::error_code error;
    // The error_code forms do not throw for a folder that cannot be opened or advanced through;
    // the iterator becomes the end iterator and the search stops with what it has found.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error || !it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        // Reads raw bytes, whitespace and zero bytes included, so a binary needle such as a DER
        // key can be matched.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(needle) != std::string::npos) found.push_back(it->path().string());
    }
    return found;
}

Gtk::Window* shownSheet() {
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (window->get_name() == "passkey-sheet" && window->get_visible()) return window;
    return nullptr;
}

// Clicks the sheet's button `name` once the sheet is there and the button can be used.
bool clickInSheet(const char* name) {
    GtkWidget* button = nullptr;
    // Looks up both the sheet and the button again on each pass, because the sheet may not exist
    // yet and a button may start out insensitive. The pointer activated below is thus the one from
    // the last, successful pass.
    if (!test::runMainLoopUntil([&] {
            Gtk::Window* sheet = shownSheet();
            button = sheet ? test::findWidgetByName(GTK_WIDGET(sheet->gobj()), name) : nullptr;
            return button && gtk_widget_is_sensitive(button);
        }))
        return false;
    gtk_widget_activate(button);
    return true;
}

}  // namespace

TEST(KeyringPasskeyAuthenticatorOverGnomeKeyring, PasskeysLiveOnlyInTheKeyringAndVerify) {
    TestKeyring keyring;
    ScratchFolder root{"quarn-passkey-root"};
    GlibScheduler scheduler;
    // Declared before the authorizer, whose callback refers to it, so the window is destroyed
    // after it.
    Gtk::Window anchor;
    anchor.present();
    auto store = std::make_shared<KeychainStore>(KeychainStore::accountService);
    SystemPasskeyAuthorizer authorizer(scheduler, kRelyingParty, store, [&] { return &anchor; });

    const Bytes signUpChallenge{1, 2, 3, 4};
    // Two layers: the optional tells whether the callback has run, the result inside tells success
    // from error. Hence the double dereference further down.
    std::optional<PasskeyResult<PasskeyRegistration>> registration;
    authorizer.registerPasskey(kRelyingParty, signUpChallenge, "ada@example.org", {0xad},
                               [&](auto r) { registration = std::move(r); });
    ASSERT_TRUE(clickInSheet("passkey-save-here"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return registration.has_value(); }));
    ASSERT_TRUE(*registration) << registration->error().message();
    const auto verified = WebAuthnVerifier::verifyRegistration(registrationCredentialJSON(**registration).toJson(),
                                                               signUpChallenge, kRelyingParty);
    EXPECT_EQ(verified.format, "none");
    EXPECT_EQ(verified.signCount, 0u);

    const Bytes signInChallenge{5, 6, 7};
    std::optional<PasskeyResult<PasskeyAssertion>> assertion;
    authorizer.assertPasskey(signInChallenge, kRelyingParty, {}, [&](auto r) { assertion = std::move(r); });
    ASSERT_TRUE(clickInSheet("passkey-sign-in"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return assertion.has_value(); }));
    ASSERT_TRUE(*assertion) << assertion->error().message();
    EXPECT_EQ((*assertion)->userHandle, Bytes{0xad});
    // Built from the registration's coordinates, so a valid signature below shows that both
    // ceremonies used the same key pair.
    const auto key = test::P256Key::fromPublic(verified.x, verified.y);
    ASSERT_TRUE(key);
    EXPECT_NO_THROW(WebAuthnVerifier::verifyAssertion(
        {verified.credentialId, (*assertion)->clientDataJSON, (*assertion)->authenticatorData,
         (*assertion)->signature, (*assertion)->userHandle},
        signInChallenge, kRelyingParty, *key, 0));

    // The private key is in the keyring's item, and in no file.
    const auto item = store->read(KeyringPasskeyAuthenticator::itemName(kRelyingParty));
    ASSERT_TRUE(item);
    // The item is a JSON array of passkeys; the one saved above is its first entry, with the key
    // as base64url text.
    const std::string privateKey = Json::parse(*item)[0]["privateKey"].get<std::string>();
    const Bytes der = *base64url::decode(privateKey);
    // Searches for three spellings of the key: the stored base64url text, plain base64 and the raw
    // bytes. Comparing with an empty list makes a failure print the paths.
    for (const auto& folder : {root.path(), keyring.home()}) {
        EXPECT_EQ(filesHolding(folder, privateKey), std::vector<std::string>{}) << folder;
        EXPECT_EQ(filesHolding(folder, base64::encode(der)), std::vector<std::string>{}) << folder;
        EXPECT_EQ(filesHolding(folder, std::string(der.begin(), der.end())), std::vector<std::string>{})
            << folder;
    }
    EXPECT_TRUE(root.entries().empty());
    EXPECT_EQ(PasskeyCeremony::runningCount(), 0u);
}
