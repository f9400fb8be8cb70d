/*
 * Runs the system passkey authorizer against its real GTK sheet, with an in-memory store and a
 * security key that blocks until told to answer. A test starts a registration or an assertion,
 * finds the sheet among the toplevel windows, acts on it by key, click or close, and runs the main
 * loop until the callback has filled a local optional. The fixture owns the anchor window and both
 * backends, and the authorizer fetches the anchor and the key through lambdas. A ceremony has to
 * be over before its fixture goes away, so a held key must be released first.
 */
#include "account/KeyringPasskeyAuthenticator.hpp"
#include "account/PasskeyCeremony.hpp"
#include "account/WebAuthnEncoding.hpp"
#include "account/WebAuthnJSON.hpp"
#include "app/InMemorySecretStore.hpp"
#include "platform/SystemPasskeyAuthorizer.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "support/account/WebAuthnVerifier.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/WidgetLookup.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/listbox.h>
#include <gtkmm/window.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

using namespace quarn;
using quarn::test::WebAuthnVerifier;

namespace {

const std::string kRelyingParty = "quarn.test";

// A security key that answers only when the test lets it.
class HeldSecurityKey final : public SecurityKeyAuthenticator {
public:
    // Blocks in hold(), then answers with fixed bytes and the caller's own client data, whatever
    // the other arguments were.
    PasskeyResult<PasskeyRegistration> makeCredential(const std::string&, const Bytes& clientData, const std::string&,
                                                      const Bytes&, const PinRequest&) override {
        hold();
        return PasskeyRegistration{{7}, clientData, {0xa0}};
    }
    PasskeyResult<PasskeyAssertion> getAssertion(const std::string&, const Bytes& clientData,
                                                 const std::vector<Bytes>&, const PinRequest&) override {
        hold();
        return PasskeyAssertion{{7}, clientData, {1}, {2}, std::nullopt};
    }
    // Only records the request and does not wake hold(). A cancelled call therefore still answers
    // once release() runs, which is the late answer one test below needs.
    void cancel() override {
        std::lock_guard lock(mutex_);
        cancelled = true;
    }
    // The flag stays set, so a later call passes straight through hold() and a second release()
    // changes nothing.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Lets a test wait until a call is under way. The call has to run off the main thread, because
    // hold() blocks it while the test goes on running the main loop.
    bool called() {
        std::lock_guard lock(mutex_);
        return called_;
    }
    bool cancelled = false;

private:
    // Marks the call before waiting, so called() turns true while the key is still held. The
    // predicate ignores spurious wakeups and also lets through a release() that came first.
    void hold() {
        std::unique_lock lock(mutex_);
        called_ = true;
        changed_.wait(lock, [&] { return released_; });
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool called_ = false;
    bool released_ = false;
};

// The passkey sheet that is shown now, if any.
Gtk::Window* shownSheet() {
    // The anchor is a toplevel too, hence the match by name. A sheet that still exists but is
    // hidden counts as gone.
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (window->get_name() == "passkey-sheet" && window->get_visible()) return window;
    return nullptr;
}

// Yields null when the widget found is of another type than T.
template <typename T>
T* named(Gtk::Widget& root, const char* name) {
    return dynamic_cast<T*>(Glib::wrap(test::findWidgetByName(root.gobj(), name)));
}

// The sheet as drawn, into $QUARN_SCREENSHOT_DIR/<name>.png when that is set.
void saveScreenshot(Gtk::Window& sheet, const std::string& name) {
    // A failed ASSERT in this helper leaves only the helper; the test records the failure and goes
    // on. The frame is awaited so that the sheet has its size before it is drawn.
    ASSERT_TRUE(test::waitForFrame(sheet));
    const char* folder = std::getenv("QUARN_SCREENSHOT_DIR");
    GtkSnapshot* snapshot = gtk_snapshot_new();
    GTK_WIDGET_GET_CLASS(sheet.gobj())->snapshot(GTK_WIDGET(sheet.gobj()), snapshot);
    // Consumes the snapshot, so only the node is left to release. The node is null if the sheet
    // drew nothing.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_NE(node, nullptr);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(sheet.gobj()));
    const graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(sheet.get_width()), static_cast<float>(sheet.get_height()));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    // Only the file depends on the folder: the sheet is rendered in every run, so a drawing
    // failure shows up without it too.
    if (folder) gdk_texture_save_to_png(texture, (std::filesystem::path(folder) / (name + ".png")).c_str());
    g_object_unref(texture);
    gsk_render_node_unref(node);
}

class PasskeySheetTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the authorizer, declared last, goes before the
    // scheduler, window, store and key it was given.
    GlibScheduler scheduler;
    Gtk::Window anchor;
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<HeldSecurityKey> securityKey = std::make_shared<HeldSecurityKey>();
    // Separate from the window itself so that a test can set it to null; the authorizer's lambda
    // reads it at the time it is called.
    Gtk::Window* anchorWindow = &anchor;
    SystemPasskeyAuthorizer authorizer{scheduler, kRelyingParty, store, [this] { return anchorWindow; },
                                       [this] { return securityKey; }};

    PasskeySheetTest() {
        anchor.set_title("Quarn");
        anchor.set_default_size(640, 480);
        anchor.present();
        EXPECT_TRUE(test::waitForFrame(anchor));
    }
    // Lets a held call return, then checks at once that no ceremony runs. release() does not wait
    // for anything, so each test must have seen its ceremony end already.
    ~PasskeySheetTest() override {
        securityKey->release();
        EXPECT_EQ(PasskeyCeremony::runningCount(), 0u);
    }

    // A passkey of this computer made without the sheet, and its public key as the backend keeps it.
    std::pair<Bytes, test::P256Key> storedPasskey(const std::string& userName, const Bytes& userHandle) {
        // A second authenticator on the fixture's store, so the authorizer's sheet lists what is
        // made here. The public key is taken from the registration as a relying party would verify
        // it, with the same challenge that went into the client data.
        KeyringPasskeyAuthenticator keyring(store);
        const Bytes challenge{9, 9, 9};
        auto made = keyring.makeCredential(kRelyingParty, webauthn::clientData(webauthn::kCreate, challenge,
                                                                                kRelyingParty),
                                           userName, userHandle);
        EXPECT_TRUE(made);
        const auto verified = WebAuthnVerifier::verifyRegistration(registrationCredentialJSON(*made).toJson(),
                                                                   challenge, kRelyingParty);
        return {made->credentialID, *test::P256Key::fromPublic(verified.x, verified.y)};
    }

    // Waits for a drawn frame as well as for the window, so that keys and clicks meet a sheet that
    // is laid out.
    Gtk::Window& waitForSheet() {
        EXPECT_TRUE(test::runMainLoopUntil([] { return shownSheet() != nullptr; }));
        Gtk::Window* sheet = shownSheet();
        EXPECT_TRUE(sheet && test::waitForFrame(*sheet));
        return *sheet;
    }
};

}  // namespace

TEST_F(PasskeySheetTest, TheSheetIsModalOverItsAnchorAndEscapeCancelsOnce) {
    // Counted apart from the result, since a second delivery would merely overwrite the first.
    int deliveries = 0;
    std::optional<PasskeyResult<PasskeyRegistration>> result;
    authorizer.registerPasskey(kRelyingParty, {1, 2, 3}, "ada", {4}, [&](auto r) {
        ++deliveries;
        result = std::move(r);
    });
    Gtk::Window& sheet = waitForSheet();
    EXPECT_EQ(sheet.get_transient_for(), &anchor);
    EXPECT_TRUE(sheet.get_modal());
    EXPECT_NE(named<Gtk::Button>(sheet, "passkey-save-here"), nullptr);
    EXPECT_NE(named<Gtk::Button>(sheet, "passkey-security-key"), nullptr);

    ASSERT_TRUE(test::pressKeys(sheet.gobj(), "Escape"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->error(), PasskeyError::cancelled());
    EXPECT_EQ(shownSheet(), nullptr);
    // Gives a second delivery the chance to arrive before the count is checked.
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(deliveries, 1);
    // A cancelled registration leaves no item for the relying party in the store.
    EXPECT_TRUE(store->read(KeyringPasskeyAuthenticator::itemName(kRelyingParty)) == std::nullopt);
}

TEST_F(PasskeySheetTest, ClosingTheSheetCancelsAndALateAnswerChangesNothing) {
    int deliveries = 0;
    std::optional<PasskeyResult<PasskeyAssertion>> result;
    authorizer.assertPasskey({1, 2, 3}, kRelyingParty, {}, [&](auto r) {
        ++deliveries;
        result = std::move(r);
    });
    Gtk::Window& sheet = waitForSheet();
    ASSERT_TRUE(test::clickWidget(GTK_WIDGET(named<Gtk::Button>(sheet, "passkey-security-key")->gobj())));
    // The sheet must be closed while the key is held, so the test goes on only once the call has
    // reached hold().
    ASSERT_TRUE(test::runMainLoopUntil([&] { return securityKey->called(); }));

    sheet.close();  // what the window's close button does
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->error(), PasskeyError::cancelled());
    EXPECT_TRUE(securityKey->cancelled);

    // The key answers all the same.
    securityKey->release();
    // The caller had its cancellation while the key was still held; the ceremony itself ends only
    // after the key's call returns.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return PasskeyCeremony::runningCount() == 0; }));
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(result->error(), PasskeyError::cancelled());
}

TEST_F(PasskeySheetTest, AChosenPasskeySignsWithThatCredential) {
    auto [adaID, adaKey] = storedPasskey("ada@example.org", {1});
    auto [bobID, bobKey] = storedPasskey("bob@example.org", {2});

    const Bytes challenge{5, 6, 7, 8};
    std::optional<PasskeyResult<PasskeyAssertion>> result;
    authorizer.assertPasskey(challenge, kRelyingParty, {}, [&](auto r) { result = std::move(r); });
    Gtk::Window& sheet = waitForSheet();
    auto* list = named<Gtk::ListBox>(sheet, "passkey-list");
    ASSERT_NE(list, nullptr);
    // Rows are waited for apart from the sheet. Index 1 present and index 2 absent means exactly
    // the two stored passkeys.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list->get_row_at_index(1) != nullptr; }));
    EXPECT_EQ(list->get_row_at_index(2), nullptr);

    // The first passkey is preselected for Sign In; a click on the second chooses it.
    EXPECT_EQ(list->get_selected_row(), list->get_row_at_index(0));
    ASSERT_TRUE(test::clickWidget(GTK_WIDGET(list->get_row_at_index(1)->gobj())));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << result->error().message();

    EXPECT_EQ((*result)->credentialID, bobID);
    EXPECT_EQ((*result)->userHandle, Bytes{2});
    WebAuthnVerifier::Assertion assertion{base64url::encode(bobID), (*result)->clientDataJSON,
                                          (*result)->authenticatorData, (*result)->signature, (*result)->userHandle};
    // Verifying with Bob's key and being refused with Ada's shows that the chosen key made the
    // signature, not just that the ID was filled in.
    EXPECT_NO_THROW(WebAuthnVerifier::verifyAssertion(assertion, challenge, kRelyingParty, bobKey, 0));
    EXPECT_THROW(WebAuthnVerifier::verifyAssertion(assertion, challenge, kRelyingParty, adaKey, 0),
                 WebAuthnVerifier::Refused);
    EXPECT_EQ(shownSheet(), nullptr);
}

TEST_F(PasskeySheetTest, WithoutAnAnchorNoSheetIsShown) {
    anchorWindow = nullptr;
    std::optional<PasskeyResult<PasskeyAssertion>> result;
    authorizer.assertPasskey({1}, kRelyingParty, {}, [&](auto r) { result = std::move(r); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->error(), PasskeyError::notAvailable());
    EXPECT_EQ(shownSheet(), nullptr);
}

TEST_F(PasskeySheetTest, BothSheetsDrawInLightAndDark) {
    // The results are not needed here; the two passkeys only give the sign-in sheet two rows to
    // draw.
    storedPasskey("ada@example.org", {1});
    storedPasskey("bob@example.org", {2});
    // The desktop's light or dark style, as the application follows it.
    AdwStyleManager* style = adw_style_manager_get_default();
    for (auto scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK}) {
        adw_style_manager_set_color_scheme(style, scheme);
        const std::string suffix = scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "-dark" : "-light";
        std::optional<PasskeyResult<PasskeyRegistration>> registration;
        authorizer.registerPasskey(kRelyingParty, {1}, "ada", {4}, [&](auto r) { registration = std::move(r); });
        Gtk::Window* sheet = &waitForSheet();
        saveScreenshot(*sheet, "passkey-sheet-create" + suffix);
        sheet->close();
        // The callback writes to a local of this pass, so its result must arrive before the pass
        // ends and before the next sheet opens.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return registration.has_value(); }));

        std::optional<PasskeyResult<PasskeyAssertion>> assertion;
        authorizer.assertPasskey({1}, kRelyingParty, {}, [&](auto r) { assertion = std::move(r); });
        sheet = &waitForSheet();
        auto* list = named<Gtk::ListBox>(*sheet, "passkey-list");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return list->get_row_at_index(1) != nullptr; }));
        saveScreenshot(*sheet, "passkey-sheet-sign-in" + suffix);
        sheet->close();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return assertion.has_value(); }));
    }
    // The style manager is shared by the whole process, so a forced scheme would carry over into
    // later tests.
    adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
}
