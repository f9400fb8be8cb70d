/*
 * Builds the toolbar's widgets once and then keeps them in step with the window. Changes to the
 * window, the settings, the address bar or the selected tab lead to refresh, which asks
 * ToolbarItems for the current items and copies their visibility, look and commands onto the
 * widgets. A click on an icon button goes the other way: run looks up the command stored by the
 * last refresh and hands it to the window state. The back and forward menus bypass the command
 * table and go straight to the selected tab's page. build must come before the first refresh,
 * which uses the widgets without checking them.
 */
#include "views/window/ToolbarView.hpp"

#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruToolbar.hpp"
#include "library/AddressBarModel.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/WebPage.hpp"
#include "views/window/AddressBar.hpp"
#include "views/window/BlockerButton.hpp"
#include "views/window/DownloadsButton.hpp"
#include "views/window/HistoryButton.hpp"
#include "views/window/MoreMenuButton.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/BrowserRootLayout.hpp"
#include "windows/presenters/HistoryMenu.hpp"

#include <adwaita.h>

#include <cmath>

namespace quarn {

namespace {

using Kind = ToolbarItem::Kind;

constexpr double kToolbarRadius = 20;
// The end margin only; the start margin comes from setLeadingInset.
constexpr int kTrailingInset = 10;
constexpr int kAddressPadding = 6;
// Between the window buttons and the toolbar's own controls.
constexpr int kWindowButtonsGap = 4;

constexpr const char* kStyle = R"(
.quarn-toolbar windowcontrols { margin: 0 6px; }
.quarn-toolbar windowcontrols button { min-width: 22px; min-height: 22px; padding: 2px; margin: 0 2px;
  border-radius: 11px; }
)";

}  // namespace

// Builds the widgets before connecting anything, and ends with followSelectedTab, which also does
// the first refresh. The member function slots end with this widget, since GTK widgets are
// trackable.
ToolbarView::ToolbarView(BrowserWindowState& state, AppEnvironment& environment, AddressBarModel& address)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL),
      state_(state),
      environment_(environment),
      address_(address),
      titleRow_(Gtk::Orientation::HORIZONTAL),
      startControls_(Gtk::PackType::START),
      endControls_(Gtk::PackType::END) {
    installViewStyle("ToolbarView", kStyle);
    add_css_class("quarn-toolbar");
    // A width of -1 leaves the width to the layout; only the height is fixed.
    set_size_request(-1, static_cast<int>(BrowserRootLayout::toolbarHeight));
    build();

    state_.selectedTabID.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &ToolbarView::followSelectedTab)));
    // The list of tabs matters as well as the selected ID: after a change the same ID may lead to
    // another tab or to none, and the connections must move with it.
    state_.tabs.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &ToolbarView::followSelectedTab)));
    state_.sidebarVisible.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &ToolbarView::refresh)));
    state_.rightPanel.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &ToolbarView::refresh)));
    state_.splitTabID.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &ToolbarView::refresh)));
    state_.isFullScreen.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &ToolbarView::refresh)));
    state_.orbitVisible.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &ToolbarView::refresh)));
    environment_.signalSettingsChanged().connect(sigc::hide(sigc::mem_fun(*this, &ToolbarView::refresh)));
    address_.isEditing.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &ToolbarView::refresh)));
    followSelectedTab();
}

ToolbarView::~ToolbarView() {
    // These slots are lambdas that capture this, which sigc does not track, so they would outlive
    // the toolbar if they were not cut here.
    for (auto& connection : tabConnections_) connection.disconnect();
}

void ToolbarView::build() {
    // The whole row is the window's drag handle; its buttons keep their clicks.
    handle_.set_hexpand(true);
    handle_.set_child(titleRow_);
    append(handle_);

    // Window buttons where the desktop puts them; a side without any takes no room.
    for (Gtk::WindowControls* controls : {&startControls_, &endControls_}) {
        controls->set_valign(Gtk::Align::CENTER);
        // The sides can fill or empty while the window is open, when the decoration layout
        // changes. refresh then decides again whether each side shows.
        controls->property_empty().signal_changed().connect(sigc::mem_fun(*this, &ToolbarView::refresh));
    }
    startControls_.set_margin_end(kWindowButtonsGap);
    endControls_.set_margin_start(kWindowButtonsGap);

    toolbar_ = Gtk::make_managed<VeruToolbar>(density_, false, kToolbarRadius);
    toolbar_->set_hexpand(true);
    toolbar_->set_margin_end(kTrailingInset);
    toolbar_->row().set_hexpand(true);

    titleRow_.append(startControls_);
    titleRow_.append(*toolbar_);
    titleRow_.append(endControls_);

    // The button starts without a symbol or label; refresh fills them in. It captures its kind
    // rather than a command, so a click runs whatever the item means at that moment.
    auto iconButton = [this](Kind kind) {
        auto* button = Gtk::make_managed<VeruIconButton>("", "", false, std::nullopt, ToolbarItems::iconSize(density_),
                                                         [this, kind] { run(kind); });
        iconButtons_[kind] = button;
        toolbar_->append(*button);
    };

    iconButton(Kind::sidebar);
    back_ = Gtk::make_managed<HistoryButton>(
        "chevron.left", "", [this] { return historyItems(true); }, [this] { run(Kind::back); },
        [this](const BackForwardItem& item) { goTo(item); });
    toolbar_->append(*back_);
    forward_ = Gtk::make_managed<HistoryButton>(
        "chevron.right", "", [this] { return historyItems(false); }, [this] { run(Kind::forward); },
        [this](const BackForwardItem& item) { goTo(item); });
    toolbar_->append(*forward_);
    // The map holds the inner buttons of back, forward and more, so that iconButton can hand them
    // out. refresh styles the first two through it, while widgetFor returns the outer widgets, so
    // that the whole control is hidden.
    iconButtons_[Kind::back] = &back_->button();
    iconButtons_[Kind::forward] = &forward_->button();
    iconButton(Kind::stopOrReload);

    // The address bar, capped in width and centred in all the room left.
    addressBar_ = Gtk::make_managed<AddressBar>(state_, environment_, address_);
    addressBar_->set_valign(Gtk::Align::CENTER);
    // The clamp is a plain libadwaita C widget, wrapped so that gtkmm can place it. Gtk::manage
    // leaves its lifetime to the toolbar it is appended to.
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_child(ADW_CLAMP(clamp), GTK_WIDGET(addressBar_->gobj()));
    addressPlace_ = Gtk::manage(Glib::wrap(clamp));
    addressPlace_->set_hexpand(true);
    addressPlace_->set_margin_start(kAddressPadding);
    addressPlace_->set_margin_end(kAddressPadding);
    toolbar_->append(*addressPlace_);

    blocker_ = Gtk::make_managed<BlockerButton>(state_, environment_);
    toolbar_->append(*blocker_);
    iconButton(Kind::reader);
    downloads_ = Gtk::make_managed<DownloadsButton>(state_, environment_.downloads(), environment_.scheduler());
    toolbar_->append(*downloads_);
    iconButton(Kind::intelligence);
    iconButton(Kind::splitView);
    iconButton(Kind::orbit);
    more_ = Gtk::make_managed<MoreMenuButton>(state_);
    toolbar_->append(*more_);
    iconButtons_[Kind::more] = &more_->button();
}

// Rounds to the nearest pixel, where a bare cast would cut the fraction off: 12.5 becomes 13, not
// 12.
void ToolbarView::setLeadingInset(double inset) { toolbar_->set_margin_start(static_cast<int>(std::lround(inset))); }

// The same density again costs nothing. A new one needs a refresh too, because the item sizes are
// made from it.
void ToolbarView::setDensity(Veru::Density density) {
    if (density == density_) return;
    density_ = density;
    toolbar_->setDensity(density);
    refresh();
}

// Moves the per-tab connections to the tab selected now. The old ones go first, so a tab left
// behind no longer triggers refreshes and repeated calls do not stack up. Without a selected tab
// nothing is connected, but the refresh still runs to show that state.
void ToolbarView::followSelectedTab() {
    for (auto& connection : tabConnections_) connection.disconnect();
    tabConnections_.clear();
    if (auto tab = state_.selectedTab()) {
        auto changed = [this] { refresh(); };
        tabConnections_.push_back(tab->url.signalChanged().connect(sigc::hide(changed)));
        tabConnections_.push_back(tab->isLoading.signalChanged().connect(sigc::hide(changed)));
        tabConnections_.push_back(tab->canGoBack.signalChanged().connect(sigc::hide(changed)));
        tabConnections_.push_back(tab->canGoForward.signalChanged().connect(sigc::hide(changed)));
        tabConnections_.push_back(tab->readerArticle.signalChanged().connect(sigc::hide(changed)));
    }
    refresh();
}

// Returns the outermost widget of an item, the one to show or hide. Kinds without a case of their
// own come from the icon button map; null means the toolbar has no widget for the kind.
Gtk::Widget* ToolbarView::widgetFor(Kind kind) {
    switch (kind) {
    case Kind::back: return back_;
    case Kind::forward: return forward_;
    case Kind::addressBar: return addressPlace_;
    case Kind::privacy: return blocker_;
    case Kind::more: return more_;
    case Kind::downloads: return downloads_;
    default: {
        auto found = iconButtons_.find(kind);
        return found == iconButtons_.end() ? nullptr : found->second;
    }
    }
}

// Recomputes the whole toolbar from the current state instead of patching it, so the signals may
// call it in any order and as often as they like. items_ is replaced first because shows reads it.
void ToolbarView::refresh() {
    items_ = ToolbarItems::make(state_, environment_.settings(), density_);
    const bool isPrivate = state_.profile && state_.profile->isPrivate;

    for (const Kind kind : {Kind::sidebar, Kind::back, Kind::forward, Kind::stopOrReload, Kind::addressBar,
                            Kind::privacy, Kind::reader, Kind::downloads, Kind::intelligence, Kind::splitView,
                            Kind::orbit, Kind::more})
        if (Gtk::Widget* widget = widgetFor(kind)) widget->set_visible(shows(kind));

    // Starting empty means that an item that is gone, or now has no command, does nothing when
    // run.
    commands_.clear();
    for (const auto& item : items_) {
        if (item.command) commands_[item.kind] = *item.command;
        auto found = iconButtons_.find(item.kind);
        // The address bar, the blocker and the downloads button have no entry in the map, and the
        // more button is skipped on purpose: none of them takes its look from here.
        if (found == iconButtons_.end() || item.kind == Kind::more) continue;
        VeruIconButton& button = *found->second;
        button.setSymbol(item.symbol);
        button.setLabel(item.label);
        button.setActive(item.active);
        // A private window tints what is active in violet.
        button.setTint(item.active && isPrivate ? std::optional<DynamicColor>(DynamicColor::fixed(Veru::violet))
                                                : std::nullopt);
        button.setSize(item.size);
        button.set_sensitive(item.enabled);
        if (!item.accessibilityIdentifier.empty()) button.set_name(item.accessibilityIdentifier);
    }

    // The limit depends on whether the address is being edited, which is why isEditing also
    // triggers a refresh. With a limit of 600, for example, 500 pixels of room give a bar of 500
    // and 900 give one of 600.
    const int limit = addressBarLimit();
    adw_clamp_set_maximum_size(ADW_CLAMP(addressPlace_->gobj()), limit);
    // A hard cap: below it the bar takes all the room there is.
    adw_clamp_set_tightening_threshold(ADW_CLAMP(addressPlace_->gobj()), limit);

    // Full screen hides the window buttons on both sides. Otherwise an empty side is hidden, which
    // also removes its margin.
    const bool windowButtons = !state_.isFullScreen();
    startControls_.set_visible(windowButtons && !startControls_.get_empty());
    endControls_.set_visible(windowButtons && !endControls_.get_empty());
}

// Answers from the items of the last refresh, not from the live state.
bool ToolbarView::shows(Kind kind) const {
    return std::ranges::any_of(items_, [kind](const ToolbarItem& item) { return item.kind == kind; });
}

int ToolbarView::addressBarLimit() const {
    return static_cast<int>(ToolbarItems::addressBarWidthLimit(address_.isEditing()));
}

VeruIconButton* ToolbarView::iconButton(Kind kind) {
    auto found = iconButtons_.find(kind);
    return found == iconButtons_.end() ? nullptr : found->second;
}

// A kind without a stored command is ignored.
void ToolbarView::run(Kind kind) {
    auto found = commands_.find(kind);
    if (found != commands_.end()) state_.performCommand(found->second);
}

// Read from the selected tab's page on each call, so the menu follows the tab. No tab, or a tab
// without a page, gives an empty list.
std::vector<BackForwardItem> ToolbarView::historyItems(bool back) const {
    auto tab = state_.selectedTab();
    auto page = tab ? tab->webView() : nullptr;
    if (!page) return {};
    return back ? HistoryMenu::backItems(page->backList()) : HistoryMenu::forwardItems(page->forwardList());
}

// Looks the tab up again at the time of the choice and does nothing if it or its page is gone.
// prepareToGo must see the tab before the page starts to move.
void ToolbarView::goTo(const BackForwardItem& item) {
    auto tab = state_.selectedTab();
    auto page = tab ? tab->webView() : nullptr;
    if (!page) return;
    HistoryMenu::prepareToGo(*tab);
    page->goToBackForwardItem(item.offset);
}

}  // namespace quarn
