/*
 * Runs one browser window from creation to teardown, joining the window state, the GTK window and
 * the environment. create constructs the controller and then calls build, which styles the window,
 * applies a saved frame, connects the signals and installs the root view. From then on
 * followSelectedTab keeps the title and the user scripts in step with the tabs on screen. Closing
 * goes through the window's close request: handleCloseRequest either asks first or calls
 * finishClosing, which sets closed_, the flag that turns later calls such as show and close into
 * no-ops.
 */
#include "views/app/BrowserWindowController.hpp"

#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruRoot.hpp"
#include "platform/gtk/GtkWindowHandle.hpp"
#include "platform/webkit/WebKitWebPage.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/UserScriptInstallation.hpp"
#include "tabs/WebPage.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/window/BrowserRootView.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowFrame.hpp"

#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>

#include <algorithm>

namespace quarn {

std::shared_ptr<BrowserWindowController> BrowserWindowController::create(AppEnvironment& environment,
                                                                         std::shared_ptr<BrowserWindowState> state,
                                                                         const std::optional<std::string>& frame) {
    // Uses new because the constructor is private and out of reach for std::make_shared.
    auto controller =
        std::shared_ptr<BrowserWindowController>(new BrowserWindowController(environment, std::move(state)));
    // Kept out of the constructor: build calls weak_from_this, which yields an empty pointer until
    // a shared_ptr owns the object.
    controller->build(frame);
    return controller;
}

BrowserWindowController::BrowserWindowController(AppEnvironment& environment, std::shared_ptr<BrowserWindowState> state)
    : environment_(environment), state_(std::move(state)), window_(std::make_unique<BrowserWindow>()) {}

BrowserWindowController::~BrowserWindowController() {
    for (auto& connection : connections_) connection.disconnect();
    for (auto& connection : tabConnections_) connection.disconnect();
    scriptRolloutIdle_.disconnect();
    // The dialog was created with the window as its parent, so it goes before the window does.
    if (closeDialog_) closeDialog_->hide();
    closeDialog_.reset();
    if (window_) {
        window_->unsetContent();
        if (auto app = window_->get_application()) app->remove_window(*window_);
    }
}

void BrowserWindowController::build(const std::optional<std::string>& frame) {
    BrowserWindow& window = *window_;
    // The share picker points into the content, below the menu bar.
    handle_ = std::make_shared<GtkWindowHandle>(window, [&window] { return window.content(); });
    state_->setWindow(handle_);

    const bool isPrivate = state_->profile && state_->profile->isPrivate;
    if (isPrivate) {
        VeruAppearance::force(window, ColorScheme::dark);
        window.add_css_class("private");
    }
    VeruRoot::install(window, VeruRoot::Options{.decorativeAllowed = environment_.settings().ambientMotionEnabled});

    if (frame && !frame->empty()) {
        // A frame that is absent, empty or cannot be parsed leaves the window at its default size.
        if (auto saved = WindowFrame::parse(*frame)) {
            window.set_default_size(saved->width, saved->height);
            if (saved->maximized) window.maximize();
        }
    }

    // The handlers hold the controller weakly. The controller owns the window and shares the state
    // they are connected to, so a strong pointer in them would form a cycle and keep it alive.
    std::weak_ptr<BrowserWindowController> weak = weak_from_this();
    // The trailing false connects the handler ahead of GTK's own close handling, so that returning
    // true can keep the window open.
    window.signal_close_request().connect(
        [weak]() -> bool {
            auto self = weak.lock();
            return self ? self->handleCloseRequest() : false;
        },
        false);
    window.property_is_active().signal_changed().connect([weak] {
        if (auto self = weak.lock()) self->signalActiveChanged.emit();
    });
    window.property_default_width().signal_changed().connect([weak] {
        if (auto self = weak.lock()) self->scheduleFrameSave();
    });
    window.property_default_height().signal_changed().connect([weak] {
        if (auto self = weak.lock()) self->scheduleFrameSave();
    });
    window.property_maximized().signal_changed().connect([weak] {
        if (auto self = weak.lock()) self->scheduleFrameSave();
    });
    // Copies the window's flag into the state, so code that observes the state need not know the
    // GTK window.
    window.property_fullscreened().signal_changed().connect([weak] {
        if (auto self = weak.lock()) self->state_->isFullScreen = self->window_->is_fullscreen();
    });
    connections_.push_back(environment_.signalSettingsChanged().connect([weak](const AppSettings& settings) {
        auto self = weak.lock();
        if (!self) return;
        if (VeruRoot* root = VeruRoot::ofWindow(GTK_WIDGET(self->window_->gobj())))
            root->setDecorativeAllowed(settings.ambientMotionEnabled);
    }));
    connections_.push_back(state_->selectedTabID.observe([weak](const std::optional<Uuid>&) {
        if (auto self = weak.lock()) self->followSelectedTab();
    }));
    connections_.push_back(state_->tabs.observe([weak](const std::vector<std::shared_ptr<BrowserTab>>&) {
        if (auto self = weak.lock()) self->followSelectedTab();
    }));

    // The window's box owns this managed widget once it is set as content; rootView_ merely points
    // to it and is cleared in finishClosing.
    rootView_ = Gtk::make_managed<BrowserRootView>(*state_, environment_);
    window.setContent(*rootView_);

    followSelectedTab();
    state_->updateWindowTitle();
}

// ---------------------------------------------------------------------------
// The window title follows the selected tab
// ---------------------------------------------------------------------------

void BrowserWindowController::followSelectedTab() {
    // These connections belong to the tab that was selected before. Left in place, they would pile
    // up with each switch and let a background tab trigger title updates.
    for (auto& connection : tabConnections_) connection.disconnect();
    tabConnections_.clear();
    if (closed_) return;

    // A tab brought on screen has the newest user scripts before anything else.
    for (const auto& shown : {state_->selectedTab(), state_->splitTab()})
        if (shown) scriptRollout_.installNow(*shown);

    if (auto tab = state_->selectedTab()) {
        std::weak_ptr<BrowserWindowController> weak = weak_from_this();
        tabConnections_.push_back(tab->url.observe([weak](const std::optional<Url>&) {
            if (auto self = weak.lock()) self->state_->updateWindowTitle();
        }));
        tabConnections_.push_back(tab->title.observe([weak](const std::string&) {
            if (auto self = weak.lock()) self->state_->updateWindowTitle();
        }));
    }
    state_->updateWindowTitle();
}

// ---------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------

std::string BrowserWindowController::frameText() const {
    int width = 0, height = 0;
    window_->get_default_size(width, height);
    // A side that is not positive means no default size is set, so the current size is used. The
    // clamp below then keeps each side at 1 or more: a window without a size yet reports 0 and is
    // written as 1.
    if (width <= 0 || height <= 0) {
        width = window_->get_width();
        height = window_->get_height();
    }
    WindowFrame frame{std::clamp(width, 1, WindowFrame::kMaxSide), std::clamp(height, 1, WindowFrame::kMaxSide),
                      window_->is_maximized()};
    return frame.text();
}

void BrowserWindowController::scheduleFrameSave() {
    // Size and state notifications can still arrive while the window goes away; they must not
    // schedule a save then.
    if (closed_ || environment_.isTerminating) return;
    environment_.scheduleSessionSave();
}

// ---------------------------------------------------------------------------
// EnvironmentWindow
// ---------------------------------------------------------------------------

std::shared_ptr<ProfileContext> BrowserWindowController::context() const { return state_->profile; }

WindowSnapshot BrowserWindowController::makeSnapshot() const {
    WindowSnapshot snapshot;
    for (const auto& tab : state_->tabs()) snapshot.tabs.push_back(tab->makeSnapshot());
    snapshot.selectedTabID = state_->selectedTabID();
    snapshot.groups = state_->groups();
    if (state_->profile) snapshot.profileID = state_->profile->profile.id;
    snapshot.activeWorkspaceID = state_->activeWorkspaceID();
    snapshot.frame = frameText();
    snapshot.sidebarVisible = state_->sidebarVisible();
    return snapshot;
}

void BrowserWindowController::restore(const WindowSnapshot& snapshot) { state_->restore(snapshot); }

size_t BrowserWindowController::tabCount() const { return state_->tabs().size(); }

void BrowserWindowController::openTab(const std::optional<Url>& url) { state_->openTab(url, true, nullptr, nullptr); }

void BrowserWindowController::show() {
    if (closed_) return;
    window_->present();
}

bool BrowserWindowController::isKey() const { return !closed_ && window_->is_active(); }

void BrowserWindowController::close() {
    if (!closed_) window_->close();
}

void BrowserWindowController::closeWithoutAsking() {
    if (closed_) return;
    // Set before the close call below, whose close request would otherwise bring the question up
    // again.
    closeConfirmed_ = true;
    if (closeDialog_) {
        closeDialog_->hide();
        closeDialog_.reset();
    }
    window_->close();
}

void BrowserWindowController::showToast(const std::string& message) { state_->toast = message; }

void BrowserWindowController::suspendBackgroundTabs(std::chrono::seconds idle) {
    state_->suspendBackgroundTabs(static_cast<double>(idle.count()));
}

void BrowserWindowController::setCustomUserAgent(const std::optional<std::string>& userAgent) {
    // A tab that has no web view at the moment is passed over.
    for (const auto& tab : state_->tabs())
        if (auto page = tab->webView()) page->setCustomUserAgent(userAgent);
}

void BrowserWindowController::installUserScripts(const std::vector<UserScript>& scripts, bool scriptsEnabled) {
    // The tabs are split in two for the rollout: the selected tab and the split tab count as
    // shown, the rest as others. With tabs A, B, C and D, B selected and D in the split, shown is
    // B, D and others is A, C.
    const auto selected = state_->selectedTab();
    const auto split = state_->splitTab();
    std::vector<std::shared_ptr<BrowserTab>> shown, others;
    for (const auto& tab : state_->tabs()) (tab == selected || tab == split ? shown : others).push_back(tab);
    scriptRollout_.start(userScriptPageScripts(scripts, scriptsEnabled), shown, others);
    // A source that is still connected steps the same scriptRollout_, so it carries on with the
    // newly started rollout. A second one would double the work done in a turn of the main loop.
    if (!scriptRollout_.pending() || scriptRolloutIdle_.connected()) return;
    // At the frame clock's priority: slices and frames take turns, and
    // neither starves the other while the user types.
    std::weak_ptr<BrowserWindowController> weak = weak_from_this();
    scriptRolloutIdle_ = Glib::signal_idle().connect(
        [weak] {
            // The idle source stays connected while step returns true and is removed once it
            // returns false or the controller is gone.
            auto self = weak.lock();
            return self && self->scriptRollout_.step(kScriptRolloutSlice);
        },
        GDK_PRIORITY_REDRAW);
}

// ---------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------

bool BrowserWindowController::needsCloseConfirmation() const {
    // An answer already given and a terminating application both skip the question, whatever the
    // setting says.
    if (closeConfirmed_ || environment_.isTerminating) return false;
    if (!environment_.settings().confirmBeforeClosingManyTabs) return false;
    // Counts just the tabs that have a URL. With the limit of 3, three such tabs close quietly and
    // a fourth brings up the question; empty tabs beside them make no difference.
    size_t addressed = 0;
    for (const auto& tab : state_->tabs())
        if (tab->url()) ++addressed;
    return addressed > kQuietCloseTabLimit;
}

bool BrowserWindowController::handleCloseRequest() {
    // The closing steps have already run, so a repeated request passes through without running
    // them twice.
    if (closed_) return false;
    if (needsCloseConfirmation()) {
        size_t addressed = 0;
        for (const auto& tab : state_->tabs())
            if (tab->url()) ++addressed;
        askBeforeClosing(addressed);
        return true;  // the answer decides
    }
    finishClosing();
    return false;  // the window hides; it is destroyed with its controller
}

void BrowserWindowController::askBeforeClosing(size_t addressedTabs) {
    // A further close request while the question is open brings the same dialog forward instead of
    // stacking another.
    if (closeDialog_) {
        closeDialog_->present();
        return;
    }
    const std::string message =
        fillFormat(tr("Close this window and its %d tabs?"), {formatCount(static_cast<int64_t>(addressedTabs))});
    const bool isPrivate = state_->profile && state_->profile->isPrivate;
    // The false has the message taken as plain text rather than markup, and the final true makes
    // the dialog modal.
    closeDialog_ = std::make_unique<Gtk::MessageDialog>(*window_, message, false, Gtk::MessageType::QUESTION,
                                                        Gtk::ButtonsType::NONE, true);
    // The title is not drawn on a message dialog; it names the window for the desktop.
    closeDialog_->set_title(message);
    closeDialog_->set_secondary_text(
        isPrivate ? tr("Private tabs cannot be reopened once the window is closed.")
                  : tr("You can bring them back with History › Reopen Closed Tab only while Quarn Browser stays open."));
    closeDialog_->add_button(tr("Close Window"), Gtk::ResponseType::ACCEPT);
    closeDialog_->add_button(tr("Cancel"), Gtk::ResponseType::CANCEL);
    closeDialog_->set_default_response(Gtk::ResponseType::ACCEPT);
    closeDialog_->set_hide_on_close(true);

    std::weak_ptr<BrowserWindowController> weak = weak_from_this();
    // Moving the dialog out below also empties closeDialog_, so a close request after Cancel
    // builds a new question instead of presenting the old one.
    closeDialog_->signal_response().connect([weak](int response) {
        auto self = weak.lock();
        if (!self) return;
        self->closeDialog_->hide();
        // Dropped later: this handler runs inside the dialog.
        Glib::signal_idle().connect_once([dialog = std::shared_ptr<Gtk::MessageDialog>(std::move(self->closeDialog_))] {});
        // Cancel and dismissing the dialog both end here. closeConfirmed_ stays false, so the next
        // attempt to close asks again.
        if (response != Gtk::ResponseType::ACCEPT) return;
        // Set first: the close call sends a new close request, and needsCloseConfirmation has to
        // return false for it to reach finishClosing.
        self->closeConfirmed_ = true;
        self->window_->close();
    });
    closeDialog_->present();
}

void BrowserWindowController::finishClosing() {
    // Set before anything is torn down. The observers in connections_ stay connected until the
    // destructor, and when tearing down the tabs changes the state, followSelectedTab returns
    // early because of this flag.
    closed_ = true;
    // Kept alive until the main loop next runs: the window is still inside its close handler.
    auto self = shared_from_this();
    for (auto& connection : tabConnections_) connection.disconnect();
    tabConnections_.clear();
    if (!environment_.isTerminating) environment_.windowDidClose(*this);
    // The views let the web views go before the tabs tear them down.
    window_->unsetContent();
    rootView_ = nullptr;
    state_->tearDownTabs();
    Glib::signal_idle().connect_once([self] {});
}

}  // namespace quarn
