#include "views/window/BrowserRootView.hpp"

#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruSidebar.hpp"
#include "design/components/VeruToast.hpp"
#include "design/components/VisualEffect.hpp"
#include "platform/webkit/WebKitWebPage.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/panels/RightPanelView.hpp"
#include "views/sheets/SheetContent.hpp"
#include "views/window/AddressBar.hpp"
#include "views/window/CommandPaletteView.hpp"
#include "views/window/FindBar.hpp"
#include "views/window/FocusBar.hpp"
#include "views/window/FocusPill.hpp"
#include "views/window/FocusTrail.hpp"
#include "views/window/MorphVeil.hpp"
#include "views/window/OrbitOverlay.hpp"
#include "views/sidebar/SidebarView.hpp"
#include "views/window/SplitHeader.hpp"
#include "views/window/SuggestionList.hpp"
#include "views/window/TabContentView.hpp"
#include "views/window/TabStripView.hpp"
#include "views/window/ToolbarView.hpp"
#include "views/window/VeruOverlayHost.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"

#include <glibmm/main.h>
#include <gtkmm/paned.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace quarn {

namespace {

// Reports the width it is given. GTK allocates boxes and overlays through
// their layout managers, so their own allocation vfuncs never run; a plain
// widget's do. Laid across the whole root as a zero-high overlay child that
// the pointer never hits.
class WidthProbe : public Gtk::Widget {
public:
    explicit WidthProbe(std::function<void(int)> changed)
        : Glib::ObjectBase("QuarnWidthProbe"), changed_(std::move(changed)) {
        set_can_target(false);
        set_halign(Gtk::Align::FILL);
        set_valign(Gtk::Align::START);
    }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
    }
    void size_allocate_vfunc(int width, int, int) override {
        if (width == width_) return;
        width_ = width;
        changed_(width);
    }

private:
    std::function<void(int)> changed_;
    int width_ = -1;
};

// Space between the address field and the suggestion list under it.
constexpr int kSuggestionGap = 6;
constexpr int kSuggestionMinimumWidth = 420;
constexpr int kSplitPaneMinimumWidth = 260;
constexpr double kToastDurationSeconds = 3.5;
constexpr int kToastBottomPadding = 22;

// The window background, behind everything (the menu bar included): the
// sidebar material (GTK cannot blur, so its fill; denser while the window is
// inactive), the canvas at 72 % over it, and in a private window a 10 % layer
// of violet. Content and chrome lie on it.
std::string rootStyle() {
    auto layer = [](const Rgba& color) { return "linear-gradient(" + color.css() + ", " + color.css() + ")"; };
    std::string css;
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The window is its own colour-scheme scope.
        const std::string window =
            "window.quarn-browser-window." + std::string(scheme == ColorScheme::dark ? "veru-dark" : "veru-light");
        const std::string canvas = layer(Veru::canvas.resolve(scheme).opacity(0.72));
        const std::string violet = layer(Veru::violet.opacity(0.10));
        const std::string base = Veru::background.resolve(scheme).css();
        for (const bool active : {true, false}) {
            const std::string state = active ? "" : ":backdrop";
            const std::string material =
                layer(VisualEffect::fill(VisualEffect::Material::sidebar, active).resolve(scheme));
            css += window + state + " { background-color: " + base + "; background-image: " + canvas + ", " +
                   material + "; }\n";
            css += window + ".private" + state + " { background-image: " + violet + ", " + canvas + ", " + material +
                   "; }\n";
        }
    }
    // The menu bar lies on the window background like the toolbar.
    css += "window.quarn-browser-window menubar { background: none; box-shadow: none; border: none; }\n";
    return css;
}

int milliseconds(const MotionAnimation& animation) {
    switch (animation.kind) {
    case MotionAnimation::Kind::none: return 0;
    case MotionAnimation::Kind::easeOut: return static_cast<int>(std::lround(animation.duration * 1000));
    case MotionAnimation::Kind::spring: return static_cast<int>(std::lround(animation.response * 1000));
    }
    return 0;
}

// A floating layer: sized to its content where it is aligned, so the area
// around it keeps its clicks.
void floatAt(Gtk::Widget& widget, Gtk::Align horizontal, Gtk::Align vertical) {
    widget.set_halign(horizontal);
    widget.set_valign(vertical);
}

}  // namespace

BrowserRootView::BrowserRootView(BrowserWindowState& state, AppEnvironment& environment)
    : state_(state),
      environment_(environment),
      address_(environment.scheduler()),
      background_(Gtk::Orientation::VERTICAL),
      row_(Gtk::Orientation::HORIZONTAL),
      sidebarPlace_(Gtk::Orientation::VERTICAL),
      mainColumn_(Gtk::Orientation::VERTICAL),
      chrome_(Gtk::Orientation::VERTICAL),
      contentPlace_(Gtk::Orientation::VERTICAL),
      rightPanelPlace_(Gtk::Orientation::VERTICAL),
      scrim_(Gtk::Orientation::VERTICAL) {
    installViewStyle("BrowserRootView", rootStyle());
    add_css_class("quarn-root");
    if (BrowserRootLayout::isPrivate(state_)) add_css_class("private");

    // Back: the window background and the row of sidebar, main column and
    // right-hand panel.
    background_.add_css_class("quarn-window-background");
    set_child(background_);
    row_.set_hexpand(true);
    row_.set_vexpand(true);
    background_.append(row_);

    sidebarPlace_.add_css_class("quarn-sidebar-place");
    sidebar_ = Gtk::make_managed<SidebarView>(state_, environment_);
    sidebar_->set_vexpand(true);
    sidebarPlace_.append(*sidebar_);
    // Filled while the window shows a right-hand panel.
    rightPanelPlace_.add_css_class("quarn-right-panel-place");
    rightPanelPlace_.set_visible(false);

    mainColumn_.set_hexpand(true);
    mainColumn_.set_vexpand(true);
    // The sidebar slides in and out from the leading edge.
    sidebarReveal_.set_child(sidebarPlace_);
    sidebarReveal_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_RIGHT);
    row_.append(sidebarReveal_);
    row_.append(mainColumn_);
    row_.append(rightPanelPlace_);

    toolbar_ = Gtk::make_managed<ToolbarView>(state_, environment_, address_);
    tabStrip_ = Gtk::make_managed<TabStripView>(state_, environment_);
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("quarn-hairline");
    divider->add_css_class("veru-hairline");
    chrome_.append(*toolbar_);
    stripReveal_.set_child(*tabStrip_);
    chrome_.append(stripReveal_);
    chrome_.append(*divider);
    chromeReveal_.set_child(chrome_);
    chromeReveal_.set_reveal_child(true);
    stripReveal_.set_reveal_child(true);
    mainColumn_.append(chromeReveal_);

    // The content area: the tab content, with the find bar and focus mode's
    // layers floating over it.
    contentArea_.add_css_class("quarn-content-area");
    contentArea_.add_css_class("veru-bg-background");
    contentArea_.set_hexpand(true);
    contentArea_.set_vexpand(true);
    contentPlace_.set_hexpand(true);
    contentPlace_.set_vexpand(true);
    contentArea_.set_child(contentPlace_);
    mainColumn_.append(contentArea_);

    findBar_ = Gtk::make_managed<FindBar>(state_);
    floatAt(*findBar_, Gtk::Align::END, Gtk::Align::START);
    findBar_->set_margin(10);
    contentArea_.add_overlay(*findBar_);

    focusBar_ = std::make_unique<FocusBar>(state_, environment_);
    floatAt(focusBar_->trail(), Gtk::Align::FILL, Gtk::Align::START);
    contentArea_.add_overlay(focusBar_->trail());
    floatAt(focusBar_->pill(), Gtk::Align::CENTER, Gtk::Align::END);
    contentArea_.add_overlay(focusBar_->pill());

    // Front: the suggestion scrim and list, the full-window overlays, the
    // palette and the toasts.
    scrim_.add_css_class("quarn-suggestion-scrim");
    scrim_.set_can_target(false);
    add_overlay(scrim_);

    suggestions_ = Gtk::make_managed<SuggestionList>(
        address_, [this](const AddressSuggestion& suggestion) { address_.choose(suggestion, state_); });
    floatAt(*suggestions_, Gtk::Align::START, Gtk::Align::START);
    add_overlay(*suggestions_);
    // The field grows while editing without the root being allocated again.
    toolbar_->addressBar().signalFrameChanged().connect([this] {
        if (suggestions_->get_visible())
            Glib::signal_idle().connect_once(sigc::mem_fun(*this, &BrowserRootView::placeSuggestions));
    });

    overlayHost_ = Gtk::make_managed<VeruOverlayHost>(state_, environment_.signalSettingsChanged());
    floatAt(*overlayHost_, Gtk::Align::FILL, Gtk::Align::FILL);
    add_overlay(*overlayHost_);

    orbit_ = Gtk::make_managed<OrbitOverlay>(state_, environment_.signalSettingsChanged());
    floatAt(*orbit_, Gtk::Align::FILL, Gtk::Align::FILL);
    add_overlay(*orbit_);

    // The palette covers the window (its dimming layer takes the clicks outside
    // the panel) and shows and hides itself with the window's palette flag.
    palette_ = Gtk::make_managed<CommandPaletteView>(state_, environment_);
    floatAt(*palette_, Gtk::Align::FILL, Gtk::Align::FILL);
    add_overlay(*palette_);

    toast_ = Gtk::make_managed<VeruToast>(toastMessage_, VeruToast::Edge::bottom, kToastDurationSeconds);
    floatAt(*toast_, Gtk::Align::CENTER, Gtk::Align::END);
    toast_->set_margin_bottom(kToastBottomPadding);
    add_overlay(*toast_);

    // Everything follows the window state, the settings and the address-bar
    // model. Widgets are trackable, so these connections end with the view.
    auto layout = sigc::mem_fun(*this, &BrowserRootView::refreshLayout);
    auto content = sigc::mem_fun(*this, &BrowserRootView::refreshContent);
    auto floating = sigc::mem_fun(*this, &BrowserRootView::refreshFloatingLayers);
    state_.sidebarVisible.signalChanged().connect(sigc::hide(layout));
    state_.rightPanel.signalChanged().connect(sigc::hide(layout));
    state_.isFullScreen.signalChanged().connect(sigc::hide(layout));
    state_.focusMode.signalChanged().connect(sigc::hide(layout));
    state_.focusMode.signalChanged().connect(sigc::hide(floating));
    state_.tabs.signalChanged().connect(sigc::hide(content));
    state_.selectedTabID.signalChanged().connect(sigc::hide(content));
    state_.splitTabID.signalChanged().connect(sigc::hide(content));
    state_.findVisible.signalChanged().connect(sigc::hide(floating));
    state_.paletteVisible.signalChanged().connect(sigc::hide(floating));
    state_.toast.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &BrowserRootView::refreshToast)));
    state_.morph.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &BrowserRootView::refreshMorphVeil)));
    state_.selectedTabID.signalChanged().connect(
        sigc::hide(sigc::mem_fun(*this, &BrowserRootView::refreshMorphVeil)));
    state_.pageFocusRequest.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &BrowserRootView::focusPage)));
    environment_.signalSettingsChanged().connect(sigc::hide(layout));
    environment_.signalSettingsChanged().connect(sigc::hide(floating));
    address_.isEditing.signalChanged().connect(sigc::hide(floating));
    address_.userTyped.signalChanged().connect(sigc::hide(floating));
    address_.suggestions.signalChanged().connect(sigc::hide(floating));
    toastMessage_.signalChanged().connect([this](const VeruToastPresenter::Message& message) {
        // The toast cleared itself after its time: so does the window. A toast
        // taken down with the window leaves the window's toast alone.
        if (!syncingToast_ && !tearingDown_ && !message) state_.toast = std::nullopt;
    });
    // GTK takes the children down before this object's destructor runs, and
    // the overlay unparents them before it emits its own destroy: a toast
    // destroyed with a message up must already find the view tearing down.
    signal_destroy().connect([this] { tearingDown_ = true; });
    toast_->signal_destroy().connect([this] { tearingDown_ = true; });

    add_overlay(*Gtk::make_managed<WidthProbe>([this](int width) { widthChanged(width); }));
    sheets_ = std::make_unique<SheetContent>(state_, environment_, *this);

    refreshLayout();
    refreshContent();
    refreshFloatingLayers();
    refreshToast();
    refreshMorphVeil();
}

BrowserRootView::~BrowserRootView() {
    tearingDown_ = true;
    veilTitle_.disconnect();
}

void BrowserRootView::widthChanged(int width) {
    const auto widthClass = WindowWidthClass::forWidth(width);
    if (widthClass != widthClass_) {
        widthClass_ = widthClass;
        // Not while allocating: the new density changes sizes.
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &BrowserRootView::refreshLayout));
    }
    if (suggestions_->get_visible())
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &BrowserRootView::placeSuggestions));
}

void BrowserRootView::refreshLayout() {
    const AppSettings settings = environment_.settings();
    sidebarPlace_.set_size_request(static_cast<int>(widthClass_.sidebarWidth()), -1);
    reveal(sidebarReveal_, BrowserRootLayout::sidebarShown(state_), MotionToken::standard,
           get_direction() == Gtk::TextDirection::RTL ? Gtk::RevealerTransitionType::SLIDE_LEFT
                                                      : Gtk::RevealerTransitionType::SLIDE_RIGHT);
    sidebar_->setTopInset(BrowserRootLayout::sidebarTopInset(state_.isFullScreen()));
    rightPanelPlace_.set_size_request(static_cast<int>(BrowserRootLayout::rightPanelWidth), -1);
    // The panel view exists only while shown, so each opening starts afresh.
    const bool rightShown = BrowserRootLayout::rightPanelShown(state_);
    if (rightShown && !rightPanel_) {
        rightPanel_ = Gtk::make_managed<RightPanelView>(state_, environment_);
        auto* edge = Gtk::make_managed<VeruSidebar>(VeruSidebar::Edge::trailing, *rightPanel_);
        edge->set_vexpand(true);
        rightPanelPlace_.append(*edge);
    } else if (!rightShown && rightPanel_) {
        rightPanel_ = nullptr;
        while (Gtk::Widget* child = rightPanelPlace_.get_first_child()) rightPanelPlace_.remove(*child);
    }
    rightPanelPlace_.set_visible(rightShown);
    reveal(chromeReveal_, BrowserRootLayout::chromeShown(state_), MotionToken::expressive,
           Gtk::RevealerTransitionType::SLIDE_DOWN);
    reveal(stripReveal_, BrowserRootLayout::tabStripShown(state_, settings), MotionToken::standard,
           Gtk::RevealerTransitionType::SLIDE_DOWN);
    toolbar_->setLeadingInset(BrowserRootLayout::toolbarLeadingInset);
    toolbar_->setDensity(widthClass_.density());
}

void BrowserRootView::reveal(Gtk::Revealer& revealer, bool shown, MotionToken token,
                             Gtk::RevealerTransitionType motion) {
    if (revealer.get_reveal_child() == shown) return;
    const MotionPolicy policy = VeruEnvironment::policy(*this);
    revealer.set_transition_type(policy.reduceMotion ? Gtk::RevealerTransitionType::CROSSFADE : motion);
    // Not shown yet: no animation to watch.
    revealer.set_transition_duration(get_mapped() ? milliseconds(VeruEnvironment::animation(*this, token)) : 0);
    revealer.set_reveal_child(shown);
}

void BrowserRootView::refreshContent() {
    const auto kind = BrowserRootLayout::content(state_);
    auto selected = state_.selectedTab();
    auto split = state_.splitTab();
    ShownContent now{kind, kind == BrowserRootLayout::Content::empty ? std::nullopt : std::optional(selected->id),
                     kind == BrowserRootLayout::Content::split ? std::optional(split->id) : std::nullopt};
    if (shownContent_ == now) return;
    shownContent_ = now;

    // The old views let their web views go before the new ones take them.
    while (Gtk::Widget* child = contentPlace_.get_first_child()) contentPlace_.remove(*child);

    switch (kind) {
    case BrowserRootLayout::Content::split: {
        auto* paned = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
        paned->set_hexpand(true);
        paned->set_vexpand(true);
        paned->set_shrink_start_child(false);
        paned->set_shrink_end_child(false);
        auto* left = Gtk::make_managed<TabContentView>(selected, state_, environment_);
        left->set_size_request(kSplitPaneMinimumWidth, -1);
        auto* right = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        right->set_size_request(kSplitPaneMinimumWidth, -1);
        right->append(*Gtk::make_managed<SplitHeader>(split, state_));
        auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
        divider->add_css_class("quarn-hairline");
        divider->add_css_class("veru-hairline");
        right->append(*divider);
        right->append(*Gtk::make_managed<TabContentView>(split, state_, environment_));
        paned->set_start_child(*left);
        paned->set_end_child(*right);
        contentPlace_.append(*paned);
        break;
    }
    case BrowserRootLayout::Content::singleTab:
        contentPlace_.append(*Gtk::make_managed<TabContentView>(selected, state_, environment_));
        break;
    case BrowserRootLayout::Content::empty: {
        auto* empty = Gtk::make_managed<StateView>("square.dashed", tr("No tab open"), "", Veru::secondary,
                                                   tr("New Tab"),
                                                   [this] { BrowserRootLayout::newTabFromEmptyState(state_); });
        empty->set_hexpand(true);
        empty->set_vexpand(true);
        contentPlace_.append(*empty);
        break;
    }
    }
}

void BrowserRootView::refreshFloatingLayers() {
    const AppSettings settings = environment_.settings();
    findBar_->set_visible(state_.findVisible());
    focusBar_->setShown(state_.focusMode());
    toast_->set_visible(!BrowserRootLayout::toastHidden(state_, settings));
    scrim_.set_visible(address_.showsSuggestions());
    placeSuggestions();
}

void BrowserRootView::placeSuggestions() {
    if (!address_.showsSuggestions()) {
        suggestions_->set_visible(false);
        return;
    }
    graphene_rect_t field;
    if (!gtk_widget_compute_bounds(GTK_WIDGET(toolbar_->addressBar().gobj()), GTK_WIDGET(gobj()), &field)) {
        suggestions_->set_visible(false);
        return;
    }
    const int width = std::max(kSuggestionMinimumWidth, static_cast<int>(field.size.width));
    suggestions_->set_margin_start(static_cast<int>(field.origin.x));
    suggestions_->set_margin_top(static_cast<int>(field.origin.y + field.size.height) + kSuggestionGap);
    suggestions_->set_size_request(width, -1);
    suggestions_->set_visible(true);
}

void BrowserRootView::refreshToast() {
    if (tearingDown_) return;
    syncingToast_ = true;
    const auto& text = state_.toast();
    toastMessage_ = text ? VeruToastPresenter::Message(VeruToastMessage(*text)) : std::nullopt;
    syncingToast_ = false;
    toast_->set_visible(!BrowserRootLayout::toastHidden(state_, environment_.settings()));
}

void BrowserRootView::focusPage() {
    auto tab = state_.selectedTab();
    auto* page = tab ? dynamic_cast<WebKitWebPage*>(tab->webView().get()) : nullptr;
    if (page) gtk_widget_grab_focus(page->widget());
}

void BrowserRootView::refreshMorphVeil() {
    if (tearingDown_) return;
    const bool shows = BrowserRootLayout::showsMorphVeil(state_);
    if (veil_ && (!shows || veil_->morph().id != state_.morph()->id)) {
        // Taken away early, it still finishes (and clears its own morph) once.
        veilTitle_.disconnect();
        contentArea_.remove_overlay(*veil_);
        veil_ = nullptr;
    }
    if (!shows || veil_) return;
    auto tab = state_.selectedTab();
    const TabMorph morph = *state_.morph();
    std::weak_ptr<BrowserWindowState> weak = state_.weak_from_this();
    veil_ = Gtk::make_managed<MorphVeil>(morph, tab ? tab->displayTitle() : std::string(), environment_.scheduler(),
                                         [weak, morph] {
                                             if (auto state = weak.lock())
                                                 BrowserRootLayout::morphVeilFinished(*state, morph);
                                         });
    veil_->set_halign(Gtk::Align::FILL);
    veil_->set_valign(Gtk::Align::FILL);
    // Above the tab's content and the find bar, below focus mode's layers
    // (overlay children are drawn in order).
    veil_->insert_before(contentArea_, focusBar_->trail());
    if (tab) {
        veilTitle_ = tab->title.signalChanged().connect([this, weakTab = std::weak_ptr<BrowserTab>(tab)](const auto&) {
            if (auto current = weakTab.lock(); current && veil_) veil_->setTitle(current->displayTitle());
        });
    }
}

}  // namespace quarn
