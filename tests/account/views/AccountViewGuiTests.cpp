/*
 * Drives the account page of the real settings window against a loopback backend, from sign-up and
 * recovery key to device approval and the confirmed operations. A test presses widgets found by
 * name, runs the GTK main loop until the model or a window reaches the awaited state, and then
 * checks the page, the model and the requests the backend received. Passkey ceremonies go through
 * the real passkey sheet, with this computer's secrets in a test keyring. A second set of browser
 * services plays another computer of the same user. The page is rebuilt on changes, so widgets
 * have to be looked up again after each step.
 */
#include "account/AccountService.hpp"
#include "account/views/AccountView.hpp"
#include "account/views/RecoveryKitSheet.hpp"
#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "app/InMemorySecretStore.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "platform/SystemPasskeyAuthorizer.hpp"
#include "platform/gtk/AdwAppearanceApplier.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/secret/KeychainStore.hpp"
#include "platform/webkit/WebKitTabPlatform.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/account/TestPasskeyAuthorizer.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/TestKeyring.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "sync/SyncCoordinator.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/app/SettingsWindow.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// Gives a borrowed pointer, or null while no such window is visible, so it can be polled while
// waiting.
Gtk::Window* shownWindowNamed(const std::string& name) {
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (window->get_name().raw() == name && window->get_visible()) return window;
    return nullptr;
}

// Clicks the passkey sheet's button `name` once the sheet is up and the button can be used.
bool clickInPasskeySheet(const char* name) {
    GtkWidget* button = nullptr;
    // Sheet and button are looked up afresh on each pass, since neither need exist yet when
    // waiting begins. The last pass leaves `button` set for the click; if the wait runs out,
    // nothing is clicked.
    if (!runMainLoopUntil([&] {
            Gtk::Window* sheet = shownWindowNamed("passkey-sheet");
            button = sheet ? findWidgetByName(GTK_WIDGET(sheet->gobj()), name) : nullptr;
            return button && gtk_widget_is_sensitive(button);
        }))
        return false;
    // The click follows a moment after this call, so a true result means the button was activated,
    // not that the ceremony has moved on. Callers wait for the effect themselves.
    gtk_widget_activate(button);
    return true;
}

// Returns the first visible message dialog, or null, and so assumes that at most one is open at a
// time.
Gtk::MessageDialog* openDialog() {
    for (auto* window : Gtk::Window::list_toplevels())
        if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window); dialog && dialog->get_visible()) return dialog;
    return nullptr;
}

// Turns the asynchronous read into a waiting one by running the main loop. A failed read still
// sets `done`, so it ends the wait and gives nullopt.
std::optional<std::string> clipboardText(Gtk::Widget& widget) {
    std::optional<std::string> text;
    bool done = false;
    auto clipboard = widget.get_clipboard();
    clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            text = clipboard->read_text_finish(result);
        } catch (const Glib::Error&) {
        }
        done = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
    return text;
}

// The settings window of an environment whose account talks to the loopback
// backend, with passkey ceremonies through the real passkey sheet over it.
class AccountPaneTest : public ::testing::Test {
public:
    // libadwaita, and GTK with it, must be ready before any window is built. Repeating the call
    // for each test does nothing further.
    AccountPaneTest() { adw_init(); }

    // Not done in the constructor: show() calls it at first use, so a test can first let another
    // computer create the account.
    void makeEnvironment() {
        // The authorizer gets a function instead of a window, because the settings window is made
        // later and the ceremony has to find whichever one exists when it starts. It also gets the
        // same secret store as the environment, so session and passkeys lie together in the
        // keyring.
        environment = std::make_unique<AppEnvironment>(
            root.path(), std::make_shared<InMemorySecretStore>(),
            AppEnvironment::Platform{.scheduler = scheduler,
                                     .dataStores = dataStores,
                                     .contentRules = nullptr,
                                     .downloadPrompts = std::make_shared<FakeDownloadPrompts>(),
                                     .fileLauncher = std::make_shared<FakeFileLauncher>(),
                                     .appearance = std::make_shared<AdwAppearanceApplier>(),
                                     .windows = host,
                                     .accountSecrets = accountSecrets,
                                     .backend = backend.configuration(),
                                     .backendOptions = backend.clientOptions(),
                                     .passkeys = std::make_shared<SystemPasskeyAuthorizer>(
                                         scheduler, backend.relyingParty(), accountSecrets,
                                         [this]() -> Gtk::Window* { return window.get(); })});
        windowEnvironment = std::make_unique<AppWindowEnvironment>(*environment, tabs);
        // The host was handed to the environment before either could know the other; this call
        // joins them once both exist.
        host->connect(*environment, *windowEnvironment);
        // The window opens on the account section, which pane() relies on when it casts the
        // section's view.
        environment->settingsSection = SettingsSection::account;
    }
    ~AccountPaneTest() override {
        // The window goes first, as it works on the environment destroyed further down.
        window.reset();
        other.reset();
        if (!environment) return;
        // Termination is announced before the pending work runs, so callbacks still queued find
        // the flag set while the environment is alive.
        environment->isTerminating = true;
        EXPECT_TRUE(runPendingWork());
        // Holds a reference to the environment and therefore has to go before it.
        windowEnvironment.reset();
        environment.reset();
    }

    // The first call builds the environment and the window, later calls present the same one.
    // Waiting for a frame means the widgets have been laid out when the test goes on.
    SettingsWindow& show() {
        if (!environment) makeEnvironment();
        if (!window) window = std::make_unique<SettingsWindow>(*environment, nullptr);
        window->present();
        EXPECT_TRUE(waitForFrame(*window));
        return *window;
    }
    // Asks the window each time instead of keeping a pointer. The window must exist, so show()
    // comes first.
    AccountView& pane() {
        auto* view = dynamic_cast<AccountView*>(window->view().sectionView());
        EXPECT_TRUE(view);
        return *view;
    }
    AccountViewModel& model() { return pane().model(); }
    // The pane's widget of that name, as it is now (the pane rebuilds on changes).
    template <class T = Gtk::Widget>
    T* named(const char* name) {
        // Rebuilding first makes the lookup reflect the model's present state, but it can also
        // replace widgets found earlier, so fetch a widget again instead of keeping its pointer.
        pane().rebuild();
        auto* widget = findWidgetByName(GTK_WIDGET(pane().gobj()), name);
        // Null means either that no widget has the name or that it is not a T, so a test that
        // something is absent should ask for plain Gtk::Widget.
        return widget ? dynamic_cast<T*>(Glib::wrap(widget)) : nullptr;
    }
    // Collects every match where named() gives one, for rows that repeat, such as devices and
    // passkeys. An empty result shows that an offer is not made.
    std::vector<Gtk::Widget*> allNamed(const std::string& name) {
        pane().rebuild();
        std::vector<Gtk::Widget*> found;
        for (auto* widget : descendants<Gtk::Widget>(pane()))
            if (widget->get_name().raw() == name) found.push_back(widget);
        return found;
    }
    // Waits until the pane's model has finished its action and the refresh after it.
    bool settle() {
        // The main loop must run once more after isWorking clears, so that what the finished
        // action queued is handled too.
        return runMainLoopUntil([&] { return !model().isWorking.get(); }) && runPendingWork();
    }
    // Presses a button of the pane as the keyboard does and waits for its
    // click, which comes a moment after the activation.
    void press(const char* name) {
        // Absent, disabled and unpressable buttons are told apart by three checks, each naming the
        // button.
        auto* button = named<Gtk::Button>(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(button->is_sensitive()) << name;
        ASSERT_TRUE(pressButton(*button)) << name;
    }
    AccountService& account() { return environment->services().account(); }
    // Scrolls the form so that the group holding the widget `name` is near its top.
    void scrollToGroupOf(const char* name) {
        // Climbs from the widget to the nearest enclosing SettingsGroup and fails if there is
        // none.
        Gtk::Widget* widget = named(name);
        ASSERT_TRUE(widget) << name;
        while (widget && !dynamic_cast<SettingsGroup*>(widget)) widget = widget->get_parent();
        ASSERT_TRUE(widget);
        // Positions are known only after layout, and the lookup above has just rebuilt the pane.
        ASSERT_TRUE(waitForFrame(*window));
        auto& form = pane().form();
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), point;
        ASSERT_TRUE(gtk_widget_compute_point(widget->gobj(), form.get_child()->gobj(), &origin, &point));
        // The position found is added to the present scroll value, less 12 pixels of space above
        // the group: scrolled to 100 with the group at 250, the new value is 338. The adjustment
        // keeps the value within its range.
        form.get_vadjustment()->set_value(form.get_vadjustment()->get_value() + point.y - 12);
        ASSERT_TRUE(waitForFrame(*window));
    }

    // A second computer of the same account's user, signing in with the passkey made here.
    void secondComputer() {
        otherSecrets = std::make_shared<InMemorySecretStore>();
        // The authorizer reads this computer's secrets, where the passkey lies, while the session
        // and keys of the other computer go to its own store. It therefore has the passkey but not
        // the synchronisation key.
        otherAuthorizer = std::make_shared<TestPasskeyAuthorizer>(scheduler, backend.relyingParty(), accountSecrets);
        other = std::make_unique<BrowserServices>(
            scheduler, otherClock, std::nullopt, otherSecrets, otherAuthorizer,
            DeviceDescription{"Laptop", "linux", "Model", "1.0"}, backend.configuration(), [] { return true; },
            BrowserServices::Options{.backendOptions = backend.clientOptions(), .wallClock = nullptr});
        bool done = false;
        // `done` is set whatever the result, so the caller has to check the outcome, for instance
        // through keyStatus.
        other->account().signIn([&](AccountService::Result<void>) { done = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    }

    // Members are built in this order and destroyed in reverse. The server refers to the backend,
    // and the tab platform to the scheduler, so each must stay below what it uses.
    FakeBackend backend;
    FakeSyncServer server{backend};
    ScratchFolder root{"quarn-account-pane"};
    GlibScheduler scheduler;
    WebKitTabPlatform tabs{scheduler};
    WebKitWebsiteDataStores dataStores{root.path()};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    // This computer's session, keys and passkeys, in the keyring as the program keeps them.
    TestKeyring keyring;
    // Stands after the keyring so that the keyring is in place before the store is made.
    std::shared_ptr<SecretStore> accountSecrets = std::make_shared<KeychainStore>(KeychainStore::accountService);
    // Empty until show() or makeEnvironment() runs. The two below refer to it, and the destructor
    // releases them in the right order explicitly.
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<AppWindowEnvironment> windowEnvironment;
    std::unique_ptr<SettingsWindow> window;

    ManualScheduler otherClock;
    std::shared_ptr<InMemorySecretStore> otherSecrets;
    std::shared_ptr<TestPasskeyAuthorizer> otherAuthorizer;
    // Empty unless a test brings in another computer.
    std::unique_ptr<BrowserServices> other;
};

// settings() is copied, changed and handed back whole, so the other settings keep their values and
// the change takes effect through setSettings.
void setAppearance(AppEnvironment& environment, AppearanceMode mode) {
    auto settings = environment.settings();
    settings.appearance = mode;
    environment.setSettings(settings);
}

// Both schemes of what the window shows now.
void screenshots(AppEnvironment& environment, Gtk::Widget& widget, const std::string& name) {
    for (const auto mode : {AppearanceMode::light, AppearanceMode::dark}) {
        setAppearance(environment, mode);
        saveScreenshot(widget, name + (mode == AppearanceMode::dark ? "-dark.png" : "-light.png"));
    }
    // Ends in the light scheme, so the steps that follow do not depend on whether pictures were
    // taken.
    setAppearance(environment, AppearanceMode::light);
}

TEST_F(AccountPaneTest, SignUpShowsTheRecoveryKeyOnceAndOnlyDoneEndsIt) {
    show();
    EXPECT_TRUE(named("account-sign-in"));
    auto* create = named<Gtk::Button>("account-create");
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->is_sensitive());
    // Blanks and tabs alone do not count as a name, so the button has to stay disabled.
    named<Gtk::Entry>("account-name")->set_text("  \t ");
    // Fetched again instead of using `create`, since the lookup of the entry rebuilt the pane.
    EXPECT_FALSE(named<Gtk::Button>("account-create")->is_sensitive());
    // The lookup on the next line rebuilds the pane, so the typed name has to survive that as well
    // as enable the button.
    named<Gtk::Entry>("account-name")->set_text("  Ada ");
    EXPECT_TRUE(named<Gtk::Button>("account-create")->is_sensitive());
    screenshots(*environment, *window, "account-signed-out");

    press("account-create");
    // While the ceremony runs the form is disabled and the spinner turns.
    EXPECT_TRUE(model().isWorking.get());
    EXPECT_FALSE(pane().form().is_sensitive());
    EXPECT_TRUE(pane().spinner().get_visible());
    EXPECT_TRUE(pane().spinner().isSpinning());
    ASSERT_TRUE(clickInPasskeySheet("passkey-save-here"));
    ASSERT_TRUE(runMainLoopUntil([&] { return pane().recoverySheet() && pane().recoverySheet()->get_visible(); }));
    EXPECT_EQ(backend.users().at(0).displayName, "Ada") << "the name is sent without its blanks";
    auto& sheet = *pane().recoverySheet();
    // The sheet can appear while the sign-up is still finishing, so the end of the work is awaited
    // separately.
    ASSERT_TRUE(runMainLoopUntil([&] { return pane().form().is_sensitive(); }));
    EXPECT_EQ(sheet.get_transient_for(), window.get());
    EXPECT_TRUE(sheet.get_modal());
    // The sheet must show the very kit the model holds; a text made from another kit would be
    // useless for recovery.
    EXPECT_EQ(sheet.keyText(), *SyncCrypto::recoveryKeyText(*model().recoveryKit.get()));
    auto* key = dynamic_cast<Gtk::Label*>(Glib::wrap(findWidgetByName(GTK_WIDGET(sheet.gobj()), "recovery-key")));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->get_text().raw(), sheet.keyText());
    EXPECT_TRUE(key->get_selectable());
    int start = 0, end = 0;
    EXPECT_FALSE(key->get_selection_bounds(start, end)) << "the key opens unselected";
    screenshots(*environment, sheet, "account-recovery-sheet");

    // Nothing but Done ends it: not Escape, its own close, nor closing the window under it.
    EXPECT_FALSE(sheet.doneButton().is_sensitive());
    // Key presses reach the sheet only once it is the active window, so without this wait Escape
    // could be lost and the check would prove nothing.
    ASSERT_TRUE(runMainLoopUntil([&] { return sheet.is_active(); }));
    ASSERT_TRUE(pressKeys(sheet.gobj(), "Escape"));
    sheet.close();
    window->close();
    // Return would press Done, but Done is still disabled, so this must have no effect either.
    ASSERT_TRUE(pressKeys(sheet.gobj(), "Return"));
    // Lets a close that was merely queued take effect before the visibility checks.
    runPendingWork();
    EXPECT_TRUE(sheet.get_visible());
    EXPECT_TRUE(window->get_visible());
    EXPECT_TRUE(model().recoveryKit.get());

    ASSERT_TRUE(pressButton(sheet.copyButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return sheet.copied(); }));
    EXPECT_EQ(clipboardText(sheet), sheet.keyText());

    sheet.savedToggle().set_active(true);
    // Done follows the toggle both ways: taking the tick back disables it again.
    EXPECT_TRUE(sheet.doneButton().is_sensitive());
    sheet.savedToggle().set_active(false);
    EXPECT_FALSE(sheet.doneButton().is_sensitive());
    sheet.savedToggle().set_active(true);
    // Return presses the default button, Done.
    ASSERT_TRUE(pressKeys(sheet.gobj(), "Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !pane().recoverySheet(); }));
    // The model lets go of the kit together with the sheet, so the key cannot be shown a second
    // time.
    EXPECT_FALSE(model().recoveryKit.get());

    // The signed-in pane, once the refresh has answered.
    ASSERT_TRUE(runMainLoopUntil([&] { return model().details.get().has_value(); }));
    EXPECT_EQ(named<Gtk::Label>("account-display-name")->get_text(), "Ada");
    EXPECT_EQ(allNamed("account-device").size(), 1u);
    EXPECT_TRUE(named("account-this-device"));
    EXPECT_TRUE(allNamed("account-device-remove").empty()) << "this device offers no removal";
    EXPECT_TRUE(allNamed("account-passkey-remove").empty()) << "the only passkey stays";
    EXPECT_TRUE(named("account-new-recovery-key"));
    EXPECT_TRUE(named("account-erase"));
    ASSERT_TRUE(named<Gtk::Label>("sync-status"));
    EXPECT_TRUE(named<Gtk::Button>("sync-now")->is_sensitive());
}

TEST_F(AccountPaneTest, AWaitingDeviceIsApprovedHereAndTheRemoveRulesHold) {
    show();
    named<Gtk::Entry>("account-name")->set_text("Ada");
    press("account-create");
    ASSERT_TRUE(clickInPasskeySheet("passkey-save-here"));
    ASSERT_TRUE(runMainLoopUntil([&] { return pane().recoverySheet() != nullptr; }));
    // Done can be pressed only after this, as it stays disabled until the key is said to be saved.
    pane().recoverySheet()->savedToggle().set_active(true);
    ASSERT_TRUE(pressButton(pane().recoverySheet()->doneButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return !pane().recoverySheet(); }));

    secondComputer();
    ASSERT_EQ(other->account().keyStatus.get().kind, SyncKeyStatus::Case::waitingForApproval);
    // Taken from the waiting computer, so the label compared below must agree with a code worked
    // out on the other side.
    const std::string code = other->account().keyStatus.get().verificationCode;

    bool loaded = false;
    // The second computer signed in without this pane's doing, so the model is told to load again
    // before the new device is looked for.
    model().load([&] { loaded = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return loaded; }));
    ASSERT_EQ(allNamed("account-pending-device").size(), 1u);
    EXPECT_EQ(named<Gtk::Label>("account-approval-code")->get_text().raw(), code);
    // The waiting device already counts among the account's devices, so it is listed in both
    // places.
    ASSERT_EQ(allNamed("account-device").size(), 2u);
    EXPECT_EQ(allNamed("account-device-remove").size(), 1u) << "only the other device offers removal";
    scrollToGroupOf("account-pending-device");
    screenshots(*environment, *window, "account-device-to-approve");

    press("account-approve");
    ASSERT_TRUE(settle());
    ASSERT_TRUE(runMainLoopUntil([&] { return model().pending.get().empty(); }));
    bool refreshed = false;
    // The approval is given through the server, so the other computer has to ask again before its
    // status turns to ready.
    other->account().refreshKeyStatus([&](auto) { refreshed = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return refreshed; }));
    EXPECT_EQ(other->account().keyStatus.get(), SyncKeyStatus::ready());

    // A second passkey makes both removable.
    press("account-add-passkey");
    ASSERT_TRUE(clickInPasskeySheet("passkey-save-here"));
    ASSERT_TRUE(settle());
    // The new passkey shows only after the details are fetched again, so the count of two is
    // awaited before the rows are counted.
    ASSERT_TRUE(runMainLoopUntil([&] { return model().details.get() && model().details.get()->passkeys.size() == 2; }));
    EXPECT_EQ(allNamed("account-passkey-remove").size(), 2u);
    scrollToGroupOf("account-device");
    screenshots(*environment, *window, "account-signed-in");
}

TEST_F(AccountPaneTest, EachConfirmationRunsExactlyItsOperationAndCancelRunsNone) {
    show();
    named<Gtk::Entry>("account-name")->set_text("Ada");
    press("account-create");
    ASSERT_TRUE(clickInPasskeySheet("passkey-save-here"));
    ASSERT_TRUE(runMainLoopUntil([&] { return pane().recoverySheet() != nullptr; }));
    pane().recoverySheet()->savedToggle().set_active(true);
    ASSERT_TRUE(pressButton(pane().recoverySheet()->doneButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return !pane().recoverySheet() && model().details.get().has_value(); }));

    struct Case {
        const char* button;
        // Which question the pane must be asking after the press; the method and path name the
        // request that only an accepted answer may send.
        AccountViewConfirmation confirmation;
        const char* method;
        const char* path;
    };
    const Case cases[] = {
        {"account-sign-out-everywhere", AccountViewConfirmation::signOutEverywhere, "POST", "/api/auth/logout-all"},
        {"account-erase", AccountViewConfirmation::erase, "DELETE", "/api/sync/data"},
        {"account-delete", AccountViewConfirmation::deleteAccount, "DELETE", "/api/account"},
    };
    // Takes a count for each operation. Tests compare two such lists, so requests made earlier do
    // not matter.
    auto counts = [&] {
        std::vector<size_t> n;
        for (const auto& c : cases) n.push_back(backend.requestsTo(c.method, c.path).size());
        return n;
    };
    // Cancelled, none runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const auto before = counts();
        press(c.button);
        EXPECT_EQ(pane().confirm(), c.confirmation);
        ASSERT_TRUE(runMainLoopUntil([] { return openDialog() != nullptr; }));
        EXPECT_EQ(openDialog()->get_transient_for(), window.get());
        openDialog()->response(Gtk::ResponseType::CANCEL);
        ASSERT_TRUE(runMainLoopUntil([&] { return !pane().confirm(); }));
        // Gives a request sent by mistake time to reach the backend before the counts are
        // compared.
        ASSERT_TRUE(settle());
        EXPECT_EQ(counts(), before);
        EXPECT_TRUE(account().isSignedIn());
    }
    // Confirmed, exactly its own. Erasing keeps the session, so it goes first.
    for (const auto* c : {&cases[1], &cases[0]}) {
        SCOPED_TRACE(c->button);
        // After the erase the pane rebuilds and refreshes, so the next button is awaited instead
        // of expected at once.
        ASSERT_TRUE(runMainLoopUntil([&] { return named(c->button) != nullptr; }));
        auto before = counts();
        press(c->button);
        ASSERT_TRUE(runMainLoopUntil([] { return openDialog() != nullptr; }));
        openDialog()->response(Gtk::ResponseType::ACCEPT);
        ASSERT_TRUE(runMainLoopUntil([&] { return !pane().confirm(); }));
        ASSERT_TRUE(settle());
        auto after = counts();
        // `c` points into `cases`, so comparing addresses picks out its own row. After erasing,
        // the differences must be 0, 1, 0: one request for the operation confirmed and none for
        // the others.
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(after[i] - before[i], &cases[i] == c ? 1u : 0u) << cases[i].path;
        if (c == &cases[1]) {
            // The key is gone with the data: the pane offers to set synchronisation up again.
            ASSERT_TRUE(runMainLoopUntil([&] { return named("sync-set-up") != nullptr; }));
            EXPECT_FALSE(named("account-erase"));
            EXPECT_FALSE(named("account-new-recovery-key"));
            screenshots(*environment, *window, "account-not-set-up");
        }
    }
    EXPECT_FALSE(account().isSignedIn());
    ASSERT_TRUE(runMainLoopUntil([&] { return named("account-sign-in") != nullptr; }));
}

TEST_F(AccountPaneTest, ThisDeviceWaitsWithItsCodeUntilAnotherDeviceApprovesIt) {
    // Another computer made the account and holds its key; its passkey is in this computer's keyring too.
    otherSecrets = std::make_shared<InMemorySecretStore>();
    otherAuthorizer = std::make_shared<TestPasskeyAuthorizer>(scheduler, backend.relyingParty(), accountSecrets);
    other = std::make_unique<BrowserServices>(
        scheduler, otherClock, std::nullopt, otherSecrets, otherAuthorizer,
        DeviceDescription{"Desk", "linux", "Model", "1.0"}, backend.configuration(), [] { return true; },
        BrowserServices::Options{.backendOptions = backend.clientOptions(), .wallClock = nullptr});
    bool created = false;
    // `created` turns true only on success, so a failed sign-up ends in the wait below running
    // out.
    other->account().signUp("Grace", std::nullopt, [&](auto result) { created = bool(result); });
    ASSERT_TRUE(runMainLoopUntil([&] { return created; }));
    // The computer that creates the account makes the key itself and needs no approval.
    ASSERT_EQ(other->account().keyStatus.get(), SyncKeyStatus::ready());

    // This computer signs in with that passkey and waits for the key.
    show();
    press("account-sign-in");
    ASSERT_TRUE(clickInPasskeySheet("passkey-sign-in"));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return account().keyStatus.get().kind == SyncKeyStatus::Case::waitingForApproval; }));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(runMainLoopUntil([&] { return model().details.get().has_value(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return named("verification-code") != nullptr; }));
    const std::string code = account().keyStatus.get().verificationCode;
    EXPECT_EQ(named<Gtk::Label>("verification-code")->get_text().raw(), code);
    EXPECT_EQ(named<Gtk::Label>("account-display-name")->get_text(), "Grace");
    // Without the key nothing can be synchronised, so the button is not offered while waiting.
    EXPECT_FALSE(named("sync-now"));
    screenshots(*environment, *window, "account-waiting-for-approval");

    // The recovery entry takes a key however it is typed, and nothing that is not one.
    named<Gtk::Expander>("account-recovery")->set_expanded(true);
    // Says whether the typed text can be submitted. The lookup of the button rebuilds the pane, so
    // the text and the opened section have to survive that too.
    auto typed = [&](const std::string& text) {
        named<Gtk::TextView>("account-recovery-text")->get_buffer()->set_text(text);
        return named<Gtk::Button>("account-recover")->is_sensitive();
    };
    // A fresh kit for the same user, not the one that belongs to the account: only the form of the
    // text is tried here, and it is never submitted. Hyphens and capitals are then removed, as a
    // person might type it.
    std::string loose = *SyncCrypto::recoveryKeyText(SyncCrypto::newRecoveryKit(account().session.get()->user.id));
    std::erase(loose, '-');
    std::ranges::transform(loose, loose.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_TRUE(typed(loose));
    EXPECT_FALSE(typed(""));
    // Lacks its first four characters, so it is too short to be a key.
    EXPECT_FALSE(typed(loose.substr(4)));

    // The computer that holds the key sees this one waiting with the same code and approves it.
    std::optional<std::vector<PendingDevice>> waiting;
    // A failed fetch gives an empty list, so the wait ends and the size check reports the failure.
    other->account().fetchPendingDevices([&](auto list) { waiting = list.value_or(std::vector<PendingDevice>{}); });
    ASSERT_TRUE(runMainLoopUntil([&] { return waiting.has_value(); }));
    ASSERT_EQ(waiting->size(), 1u);
    // Worked out from the public key the other computer received, so equal codes show that both
    // sides are looking at the same key.
    EXPECT_EQ(SyncCrypto::approvalCode(waiting->at(0).encPublicKey), code) << "both devices show one code";
    bool approved = false;
    other->account().approveDevice(waiting->at(0), [&](auto result) { approved = bool(result); });
    ASSERT_TRUE(runMainLoopUntil([&] { return approved; }));

    // This computer learns of the approval by asking, here through the pane's own button.
    press("sync-check-again");
    ASSERT_TRUE(runMainLoopUntil([&] { return account().keyStatus.get() == SyncKeyStatus::ready(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return named("sync-status") != nullptr; }));
    EXPECT_FALSE(named("verification-code"));
}

}  // namespace
