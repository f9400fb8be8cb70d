#include "views/window/FocusBar.hpp"

#include "app/AppEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/window/FocusPill.hpp"
#include "views/window/FocusTrail.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/FocusBarContent.hpp"

#include <giomm/menu.h>
#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>
#include <sigc++/adaptors/track_obj.h>

namespace quarn {

namespace {

constexpr int kPillBottomPadding = 14;
constexpr const char* kActionGroup = "focusbar";

}  // namespace

FocusBar::FocusBar(BrowserWindowState& state, AppEnvironment& environment)
    : state_(state), environment_(environment) {
    trail_ = Gtk::make_managed<FocusTrail>(FocusBarContent::trailThickness);
    pill_ = Gtk::make_managed<FocusPill>([this] { FocusBarContent::exit(state_); });
    pill_->set_margin_bottom(kPillBottomPadding);

    // The pill's context menu runs window commands, one action each, so an
    // unavailable command shows disabled.
    actions_ = Gio::SimpleActionGroup::create();
    for (const auto& entry : FocusBarContent::pillMenu(state_)) {
        const CommandID command = entry.command;
        auto action = Gio::SimpleAction::create(std::string(rawValue(command)));
        action->signal_activate().connect([this, command](const Glib::VariantBase&) {
            if (state_.canPerformCommand(command)) state_.performCommand(command);
        });
        actions_->add_action(action);
    }
    pill_->insert_action_group(kActionGroup, actions_);
    auto click = Gtk::GestureClick::create();
    click->set_button(3);
    click->signal_pressed().connect([this](int, double, double) { showPillMenu(); });
    pill_->add_controller(click);

    state_.selectedTabID.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &FocusBar::followSelectedTab)));
    state_.tabs.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &FocusBar::followSelectedTab)));
    environment_.signalSettingsChanged().connect(sigc::hide(sigc::mem_fun(*this, &FocusBar::refresh)));
    followSelectedTab();
    setShown(false);
}

FocusBar::~FocusBar() {
    for (auto& connection : tabConnections_) connection.disconnect();
}

void FocusBar::setShown(bool shown) {
    shown_ = shown;
    trail_->set_visible(shown && showsTrail_);
    pill_->set_visible(shown);
    if (!shown && menu_) menu_->popdown();
}

void FocusBar::followSelectedTab() {
    for (auto& connection : tabConnections_) connection.disconnect();
    tabConnections_.clear();
    if (auto tab = state_.selectedTab()) {
        auto changed = sigc::hide(sigc::mem_fun(*this, &FocusBar::refresh));
        tabConnections_.push_back(tab->title.signalChanged().connect(changed));
        tabConnections_.push_back(tab->url.signalChanged().connect(changed));
        tabConnections_.push_back(tab->readerArticle.signalChanged().connect(changed));
        tabConnections_.push_back(tab->isLongPage.signalChanged().connect(changed));
        tabConnections_.push_back(tab->readingProgress.signalChanged().connect(changed));
    }
    refresh();
}

void FocusBar::refresh() {
    const auto content = FocusBarContent::make(state_, environment_.settings());
    showsTrail_ = content.showsTrail;
    trail_->setProgress(content.trailProgress);
    trail_->set_visible(shown_ && showsTrail_);
    pill_->update(content.pillTitle, content.pillProgress, std::nullopt);
}

void FocusBar::showPillMenu() {
    auto model = Gio::Menu::create();
    for (const auto& entry : FocusBarContent::pillMenu(state_)) {
        const std::string name(rawValue(entry.command));
        if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(name)))
            action->set_enabled(entry.enabled);
        model->append(entry.title, std::string(kActionGroup) + "." + name);
    }
    if (menu_) menu_->popdown();
    // The menu lives while it is open: closing it lets it go.
    menu_ = Gtk::make_managed<Gtk::PopoverMenu>(model);
    menu_->set_has_arrow(false);
    menu_->set_parent(*pill_);
    Gtk::PopoverMenu* shown = menu_;
    menu_->signal_closed().connect(sigc::track_obj(
        [this, shown] {
            if (menu_ == shown) menu_ = nullptr;
            Glib::signal_idle().connect_once(sigc::mem_fun(*shown, &Gtk::Widget::unparent));
        },
        *this));
    menu_->popup();
}

}  // namespace quarn
