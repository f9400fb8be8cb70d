/*
 * Builds the bar's widgets once, then keeps them in step with the window state, the selected tab,
 * the model and the settings through signals. Most of those signals end in refresh(), which
 * redraws from current values. The window's focus widget decides between idle and editing:
 * followFocusWidget feeds focusChanged, which fills or resets the model. Typed text goes from the
 * field into the model's text, and that change schedules the suggestions; text set on the model
 * travels back into the field. Editing ends through a page focus request, whose handler clears the
 * window's focus and so brings control back to focusChanged.
 */
#include "views/window/AddressBar.hpp"

#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruField.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "library/AddressBarContent.hpp"
#include "library/AddressBarModel.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/WebPage.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"

#include <glibmm/main.h>
#include <gtkmm/root.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

namespace quarn {

namespace {

// The stylesheet below repeats this size for the entry. Change both together, or the text jumps in
// size when the idle label gives way to the field.
constexpr double kFontSize = 13.5;
constexpr int kIdleHeight = 32;
constexpr int kEditingHeight = 34;
// The radii are written a second time in the stylesheet, as the shape frame_ clips to, while the
// field surface gets them through setRadius. They must agree, or the clip and the drawn surface
// part at the corners. The editing radius is half the editing height, 34 / 2 = 17, which makes the
// ends full half circles.
constexpr double kIdleRadius = 10;
constexpr double kEditingRadius = 17;
// Almost invisible while idle, yet still there to take the click that focuses it.
constexpr double kIdleFieldOpacity = 0.011;
// The outer width, padding included: the content asks for 320 - 2 * 14 = 292.
constexpr int kPopoverWidth = 320;
constexpr int kPopoverPadding = 14;

// The system's warning colours.
constexpr DynamicColor kOrange{{1, 0.584, 0}, {1, 0.624, 0.039}};
constexpr DynamicColor kYellow{{1, 0.8, 0}, {1, 0.839, 0.039}};

// The hover and active states are listed beside the plain one so that the theme's own button
// styles do not show through when the pointer is over the badge or the link.
constexpr const char* kCss = R"(
.quarn-address-frame { border-radius: 10px; }
.quarn-address-frame.editing { border-radius: 17px; }
.quarn-address-bar entry, .quarn-address-bar entry > text {
  font-size: 13.5px; padding: 0; margin: 0; min-height: 0; }
button.quarn-zoom-badge, button.quarn-zoom-badge:hover, button.quarn-zoom-badge:active {
  padding: 2px 6px; margin: 0; min-height: 0; min-width: 0; border: none; box-shadow: none;
  border-radius: 999px; background: rgba(0, 0, 0, 0.06); color: inherit; transition: none; }
.veru-dark button.quarn-zoom-badge, .veru-dark button.quarn-zoom-badge:hover {
  background: rgba(255, 255, 255, 0.08); }
button.quarn-page-info-link, button.quarn-page-info-link:hover, button.quarn-page-info-link:active {
  padding: 0; margin: 0; min-height: 0; min-width: 0; border: none; box-shadow: none; background: none; }
)";

// There is no default label, so compilers can warn about a colour added to the enum and not
// handled here. The secondary case leaves the switch and shares the final return.
DynamicColor colorOf(AddressBarContent::Color color) {
    switch (color) {
        case AddressBarContent::Color::yellow: return kYellow;
        case AddressBarContent::Color::orange: return kOrange;
        case AddressBarContent::Color::secondary: break;
    }
    return Veru::secondary;
}

// Uses the C call with its variable argument list of property and value pairs; the -1 ends that
// list.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// Having no tab and having a tab without an address give the same empty result, so callers need
// only one check.
std::optional<Url> addressOf(const std::shared_ptr<BrowserTab>& tab) { return tab ? tab->url() : std::nullopt; }

}  // namespace

// The name passed to ObjectBase registers a GType of its own for the bar. The state, environment
// and model are kept as references and must outlive it. All widgets have to exist before the last
// line, because followSelectedTab draws at once and touches nearly every one of them.
AddressBar::AddressBar(BrowserWindowState& state, AppEnvironment& environment, AddressBarModel& model)
    : Glib::ObjectBase("QuarnAddressBar"),
      Gtk::Box(Gtk::Orientation::HORIZONTAL),
      state_(state),
      environment_(environment),
      model_(model) {
    installViewStyle("address-bar", kCss);
    add_css_class("quarn-address-bar");

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 7);
    row->set_margin_start(10);
    row->set_margin_end(6);
    row->set_valign(Gtk::Align::CENTER);

    // The security indicator.
    indicatorSymbol_ = Gtk::make_managed<VeruSymbolView>("magnifyingglass", 11.5);
    indicatorSymbol_->set_halign(Gtk::Align::CENTER);
    indicatorSymbol_->set_valign(Gtk::Align::CENTER);
    indicator_ = Gtk::make_managed<Gtk::Button>();
    indicator_->add_css_class("veru-plain-button");
    indicator_->set_child(*indicatorSymbol_);
    indicator_->set_size_request(18, 22);
    indicator_->set_valign(Gtk::Align::CENTER);
    // A click must not take the keyboard: moving the focus out of the field would end editing and
    // drop the typed text. The zoom badge and the star are set up the same way.
    indicator_->set_focus_on_click(false);
    indicator_->signal_clicked().connect(sigc::mem_fun(*this, &AddressBar::pressIndicator));
    row->append(*indicator_);

    // The text stack: the field, and over it the idle label, which lets clicks
    // through to the field.
    field_ = Gtk::make_managed<Gtk::Entry>();
    field_->set_name("address-field");
    field_->set_has_frame(false);
    field_->set_hexpand(true);
    field_->set_valign(Gtk::Align::CENTER);
    field_->set_placeholder_text(tr("Search or enter address"));
    field_->set_input_purpose(Gtk::InputPurpose::URL);
    setAccessibleLabel(*field_, tr("Address and search"));
    idleLabel_ = Gtk::make_managed<Gtk::Label>();
    idleLabel_->set_name("address-idle-label");
    idleLabel_->set_can_target(false);
    idleLabel_->set_xalign(0);
    idleLabel_->set_halign(Gtk::Align::FILL);
    idleLabel_->set_valign(Gtk::Align::CENTER);
    idleLabel_->set_single_line_mode(true);
    auto* textStack = Gtk::make_managed<Gtk::Overlay>();
    textStack->set_hexpand(true);
    textStack->set_overflow(Gtk::Overflow::HIDDEN);
    textStack->set_child(*field_);
    textStack->add_overlay(*idleLabel_);
    row->append(*textStack);

    // The trailing accessories: zoom badge and bookmark star.
    accessories_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 7);
    accessories_->set_valign(Gtk::Align::CENTER);
    zoomText_ = Gtk::make_managed<Gtk::Label>();
    VeruText::setFont(*zoomText_, {.size = VeruText::captionSize, .tabularDigits = true});
    zoomBadge_ = Gtk::make_managed<Gtk::Button>();
    zoomBadge_->set_name("address-zoom-badge");
    zoomBadge_->add_css_class("quarn-zoom-badge");
    zoomBadge_->set_child(*zoomText_);
    zoomBadge_->set_valign(Gtk::Align::CENTER);
    zoomBadge_->set_focus_on_click(false);
    zoomBadge_->set_tooltip_text(tr("Actual Size"));
    // Only the page is changed here. The badge is redrawn when the zoom observer set up in
    // followPageZoom reports the new value.
    zoomBadge_->signal_clicked().connect([this] {
        if (auto tab = state_.selectedTab()) tab->setPageZoom(1.0);
    });
    accessories_->append(*zoomBadge_);
    star_ = Gtk::make_managed<VeruIconButton>("bookmark", tr("Bookmark This Page…"), false, std::nullopt, 24,
                                             [this] { state_.performCommand(CommandID::addBookmark); });
    star_->set_name("address-bookmark-star");
    star_->set_focus_on_click(false);
    star_->set_valign(Gtk::Align::CENTER);
    accessories_->append(*star_);
    row->append(*accessories_);

    // The row on the field surface, with the loading line over its bottom edge,
    // clipped to the rounded shape.
    frame_ = Gtk::make_managed<Gtk::Overlay>();
    frame_->add_css_class("quarn-address-frame");
    frame_->set_overflow(Gtk::Overflow::HIDDEN);
    frame_->set_child(*row);
    loadingLine_ = Gtk::make_managed<VeruProgressIndicator>(0.0, VeruProgressIndicator::Style::line, 2);
    loadingReveal_ = Gtk::make_managed<Gtk::Revealer>();
    loadingReveal_->set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    loadingReveal_->set_child(*loadingLine_);
    loadingReveal_->set_valign(Gtk::Align::END);
    // The line lies over the bottom edge of the row, so without this it would catch clicks meant
    // for the field and the buttons.
    loadingReveal_->set_can_target(false);
    frame_->add_overlay(*loadingReveal_);

    // Private windows carry the violet accent at half strength.
    std::optional<DynamicColor> tint;
    // Decided once, at construction. Later redraws change the radius and the height of the
    // surface, not its tint.
    if (state_.profile->isPrivate) tint = DynamicColor::fixed(Veru::violet.opacity(0.5));
    surface_ = Gtk::make_managed<VeruField>(*frame_, kIdleRadius, tint);
    surface_->set_hexpand(true);
    surface_->set_valign(Gtk::Align::CENTER);
    append(*surface_);

    // Editing follows the window's focus widget, not the window's activity:
    // switching to another window keeps what the user typed.
    signal_realize().connect([this] {
        // A widget can be realized again after being unrealized, for instance in another window,
        // so a connection to an earlier window is dropped first. The connection waits for this
        // signal because there is no root to ask before the bar is placed in one.
        focusWidgetConnection_.disconnect();
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
            focusWidgetConnection_ = window->property_focus_widget().signal_changed().connect(
                sigc::mem_fun(*this, &AddressBar::followFocusWidget));
        // The field may already hold the focus by now, and no change signal would report that.
        followFocusWidget();
    });
    signal_unrealize().connect([this] { focusWidgetConnection_.disconnect(); });
    // Ahead of the text field's own handling, so the arrows never move the caret.
    keys_ = Gtk::EventControllerKey::create();
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The false connects the handler ahead of the default one, so a true result from keyPressed
    // keeps the key from going further.
    keys_->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType modifiers) { return keyPressed(key, modifiers); }, false);
    field_->add_controller(keys_);
    // Return is taken above; this is for activation that arrives without a key.
    field_->signal_activate().connect([this] { submit(false); });

    // The field edits the model's text, and shows what the model holds.
    field_->signal_changed().connect([this] {
        // The flag tells the bar's own set_text apart from the user's edits, which alone are
        // written to the model.
        if (!writingField_) model_.text = std::string(field_->get_text());
    });
    model_.text.signalChanged().connect(sigc::track_object([this](const std::string& text) {
        // When the change began with typing, the field already holds this text. Skipping the write
        // ends the round trip and leaves the caret where the user put it.
        if (std::string(field_->get_text()) != text) {
            // Replacing the text can emit the changed signal once for the deletion and again for
            // the insertion. Without the flag the empty state in between would be written back
            // into the model.
            writingField_ = true;
            field_->set_text(text);
            // A position of -1 puts the caret after the last character.
            field_->set_position(-1);
            writingField_ = false;
        }
        textChanged();
        // The suggestions follow the text after a pause; a newer text replaces a pending run.
        model_.scheduleUpdate(state_.weak_from_this());
    }, *this));

    // Widgets are trackable: these connections end with the view.
    auto refreshAll = sigc::mem_fun(*this, &AddressBar::refresh);
    state_.selectedTabID.signalChanged().connect(sigc::hide(sigc::track_object([this] {
        // Switching tabs ends editing; typed text is discarded.
        if (focused_) leaveField();
        followSelectedTab();
    }, *this)));
    state_.addressFocusRequest.signalChanged().connect(sigc::hide(sigc::track_object([this] {
        // Grabbing the focus again would not change the focus widget, so focusChanged would not
        // run and nothing would be selected. When the field is not yet focused, focusChanged
        // queues the selection itself.
        if (focused_)
            selectAll();
        else
            field_->grab_focus();
    }, *this)));
    state_.pageFocusRequest.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &AddressBar::pageFocusRequested)));
    state_.bookmarksRevision.signalChanged().connect(sigc::hide(refreshAll));
    environment_.signalSettingsChanged().connect(sigc::hide(refreshAll));
    followSelectedTab();
}

// The zoom observer is a plain lambda holding this, which sigc++ cannot end by itself when the bar
// goes, so it must be disconnected here.
AddressBar::~AddressBar() {
    focusWidgetConnection_.disconnect();
    zoomConnection_.disconnect();
    for (auto& connection : tabConnections_) connection.disconnect();
}

Gtk::Popover& AddressBar::pageInfoPopover() {
    if (!popover_) buildPopover();
    return *popover_;
}

// Built when first needed: most windows never open it.
void AddressBar::buildPopover() {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    content->set_margin(kPopoverPadding);
    content->set_size_request(kPopoverWidth - 2 * kPopoverPadding, -1);

    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    popoverSymbol_ = Gtk::make_managed<VeruSymbolView>("lock.fill", VeruText::headlineSize);
    popoverSymbol_->set_valign(Gtk::Align::CENTER);
    popoverTitle_ = Gtk::make_managed<Gtk::Label>();
    popoverTitle_->set_xalign(0);
    VeruText::setFont(*popoverTitle_, {.size = VeruText::headlineSize, .weight = VeruText::semibold});
    heading->append(*popoverSymbol_);
    heading->append(*popoverTitle_);
    content->append(*heading);

    popoverHost_ = Gtk::make_managed<Gtk::Label>();
    popoverHost_->set_name("page-info-host");
    popoverHost_->set_xalign(0);
    popoverHost_->set_selectable(true);
    popoverHost_->set_wrap(true);
    // A long host has no spaces to break at, so lines may also break inside a word.
    popoverHost_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    VeruText::setFont(*popoverHost_, {.size = VeruText::calloutSize, .family = VeruText::Family::monospace});
    content->append(*popoverHost_);

    popoverWarnings_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    content->append(*popoverWarnings_);

    auto* linkText = Gtk::make_managed<Gtk::Label>(tr("Page Information…"));
    VeruText::setFont(*linkText, {.size = VeruText::calloutSize});
    pageInfoButton_ = Gtk::make_managed<Gtk::Button>();
    pageInfoButton_->set_name("page-info-button");
    pageInfoButton_->add_css_class("quarn-page-info-link");
    pageInfoButton_->add_css_class("veru-fg-link");
    pageInfoButton_->set_child(*linkText);
    pageInfoButton_->set_halign(Gtk::Align::START);
    pageInfoButton_->signal_clicked().connect(sigc::mem_fun(*this, &AddressBar::choosePageInformation));
    content->append(*pageInfoButton_);

    popover_ = Gtk::make_managed<Gtk::Popover>();
    popover_->set_name("page-info-popover");
    popover_->set_position(Gtk::PositionType::BOTTOM);
    popover_->set_child(*content);
    // On the bar, which lets it go with its other children, pointing at the indicator.
    popover_->set_parent(*this);
    // Dismissed from outside: the flag follows.
    popover_->signal_closed().connect([this] { showsWarnings_ = false; });
}

// ---- Editing

void AddressBar::followFocusWidget() {
    // Before the bar is in a window there is no root, which counts as not focused.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    // In GTK 4 the keyboard focus of an entry sits on the text widget inside it, so comparing with
    // the entry alone would miss it.
    focusChanged(focus && (focus == field_ || focus->is_ancestor(*field_)));
}

void AddressBar::focusChanged(bool focused) {
    // The focus widget can change without crossing the field's border. Returning here keeps such a
    // change from filling the field again over typed text.
    if (focused == focused_) return;
    // Set before the model is touched, because changing the model's text runs textChanged, which
    // reads this flag to tell typing from a reset.
    focused_ = focused;
    if (focused) {
        model_.isEditing = true;
        model_.userTyped = false;
        const std::string fill = AddressBarContent::fillText(addressOf(state_.selectedTab()));
        // Without a change no text notification follows, so nothing to skip.
        model_.isFilling = model_.text() != fill;
        // The assignment runs textChanged through the text signal, which uses up isFilling and
        // leaves userTyped false. If the flag were set with the text unchanged, it would stay up
        // and swallow the user's first keystroke instead.
        model_.text = fill;
        // After the field has taken the new text.
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &AddressBar::selectAll));
    } else {
        model_.reset();
    }
    refresh();
    // The bar changes height with editing; tell once the next layout has run.
    add_tick_callback([this, ticks = 0](const Glib::RefPtr<Gdk::FrameClock>&) mutable {
        // Tick callbacks run before the layout of their frame. The first tick therefore still sees
        // the old height, and the second comes after a layout with the new one. Returning false
        // then removes the callback.
        if (++ticks < 2) return true;
        frameChanged_.emit();
        return false;
    });
}

// Decides whether a text change counts as typing. Say focusing fills in "a.org": isFilling is set,
// so this call only clears it. When the user then adds "x", the flag is down, the field is focused
// and the model is editing, so userTyped becomes true.
void AddressBar::textChanged() {
    if (model_.isFilling()) {
        model_.isFilling = false;
        return;
    }
    // A reset while the field still has the keyboard is no typing.
    if (focused_ && model_.isEditing()) model_.userTyped = true;
}

void AddressBar::selectAll() {
    // This also runs from the idle queue, by which time the focus may have moved on. The end
    // position -1 stands for the end of the text.
    if (focused_) field_->select_region(0, -1);
}

// Returning true consumes the key, and the arrows are consumed even when there is nothing to move
// through. Other keys return false and reach the field as usual.
bool AddressBar::keyPressed(guint key, Gdk::ModifierType modifiers) {
    switch (key) {
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            model_.moveSelection(1);
            return true;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            model_.moveSelection(-1);
            return true;
        case GDK_KEY_Escape:
            escape();
            return true;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            // Compares only the Alt bit, so further modifiers held at the same time do not matter.
            submit((modifiers & Gdk::ModifierType::ALT_MASK) == Gdk::ModifierType::ALT_MASK);
            return true;
        default:
            return false;
    }
}

void AddressBar::submit(bool newTab) {
    const auto selection = model_.selection();
    const auto& suggestions = model_.suggestions();
    // The index is checked against the list as it is now. With three suggestions, a selection of 3
    // is out of range, and the typed text is opened instead.
    if (selection && *selection < suggestions.size()) {
        // A copy: choosing resets the list it comes from.
        const AddressSuggestion chosen = suggestions[*selection];
        model_.choose(chosen, state_);
    } else {
        // Copied out before the reset, since the model's text does not survive it.
        const std::string text = model_.text();
        model_.reset();
        state_.openInput(text, nullptr, newTab);
    }
    // If opening the input has switched tabs, the selectedTabID handler has already left the
    // field, and a second request would be pointless.
    if (focused_) leaveField();
}

void AddressBar::escape() {
    // Escape works in two steps: the first press closes the list and keeps the typed text, the
    // next one ends editing.
    if (model_.showsSuggestions()) {
        // A pending rebuild would bring the list straight back.
        model_.cancelPendingUpdate();
        model_.suggestions = std::vector<AddressSuggestion>();
        // Cleared along with the list, so that a following Return opens the typed text.
        model_.selection = std::nullopt;
        return;
    }
    leaveField();
}

// The request is a counter, so raising it by one gives a new value and a notification each time.
// The focus itself is released by the handlers of that signal, among them pageFocusRequested.
void AddressBar::leaveField() { state_.pageFocusRequest = state_.pageFocusRequest() + 1; }

void AddressBar::pageFocusRequested() {
    // The root view hands the keyboard to the page; without one the window
    // keeps it, and the field lets go either way.
    if (!focused_) return;
    // Clearing the focus changes the window's focus widget, which leads through followFocusWidget
    // to focusChanged(false), where the model is reset. If another handler has already moved the
    // focus, focused_ is false and this line is not reached.
    if (auto* root = get_root()) gtk_root_set_focus(root->gobj(), nullptr);
}

// ---- Security indicator and page information

void AddressBar::pressIndicator() {
    auto tab = state_.selectedTab();
    const auto security = tab ? tab->security() : SecurityState::none;
    // With no security state to explain, a press on the symbol acts like a click on the text and
    // starts editing.
    if (security == SecurityState::none) {
        field_->grab_focus();
        return;
    }
    showsWarnings_ = !showsWarnings_;
    if (showsWarnings_) {
        refreshPopover(tab);
        graphene_rect_t bounds;
        // The popover is a child of the bar, so the rectangle it points to has to be in the bar's
        // coordinates, not the indicator's own. If the bounds cannot be computed, the pointing
        // rectangle is left as it was.
        if (gtk_widget_compute_bounds(GTK_WIDGET(indicator_->gobj()), GTK_WIDGET(gobj()), &bounds)) {
            const Gdk::Rectangle rect(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                                      static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
            pageInfoPopover().set_pointing_to(rect);
        }
        pageInfoPopover().popup();
    } else if (popover_) {
        popover_->popdown();
    }
}

void AddressBar::choosePageInformation() {
    showsWarnings_ = false;
    if (popover_) popover_->popdown();
    // A panel that already shows page information is left alone, so choosing the link never closes
    // it.
    if (state_.canPerformCommand(CommandID::pageInfo) && state_.rightPanel() != RightPanel::pageInfo)
        state_.rightPanel = RightPanel::pageInfo;
}

// ---- Following the selected tab

void AddressBar::followSelectedTab() {
    // The previous tab's connections go first; otherwise a tab in the background would keep
    // redrawing the bar.
    for (auto& connection : tabConnections_) connection.disconnect();
    tabConnections_.clear();
    if (auto tab = state_.selectedTab()) {
        auto refreshAll = sigc::hide(sigc::mem_fun(*this, &AddressBar::refresh));
        tabConnections_.push_back(tab->url.signalChanged().connect(refreshAll));
        tabConnections_.push_back(tab->security.signalChanged().connect(refreshAll));
        tabConnections_.push_back(tab->warnings.signalChanged().connect(refreshAll));
        // Progress ticks redraw only the loading line.
        auto refreshLine = sigc::hide(sigc::track_object([this] { refreshLoadingLine(state_.selectedTab()); }, *this));
        tabConnections_.push_back(tab->isLoading.signalChanged().connect(refreshLine));
        tabConnections_.push_back(tab->progress.signalChanged().connect(refreshLine));
        // A new web view brings another page object, so the zoom observer has to move to it before
        // the redraw.
        tabConnections_.push_back(tab->webView.signalChanged().connect(sigc::hide(sigc::track_object([this] {
            followPageZoom();
            refresh();
        }, *this))));
    }
    // Also runs without a selected tab: the old zoom observer is dropped and the bar is drawn
    // empty.
    followPageZoom();
    refresh();
}

void AddressBar::followPageZoom() {
    // Disconnected before looking for a page, so a tab without a web view does not leave the bar
    // observing the former page.
    zoomConnection_.disconnect();
    auto tab = state_.selectedTab();
    if (auto page = tab ? tab->webView() : nullptr)
        zoomConnection_ = page->observe(WebPage::Observed::pageZoom, [this] { refresh(); });
}

// ---- Drawing

void AddressBar::refresh() {
    // Reads everything afresh and keeps no record of what changed, so it can be called at any time
    // and repeated without harm.
    const auto tab = state_.selectedTab();
    surface_->set_size_request(-1, focused_ ? kEditingHeight : kIdleHeight);
    surface_->setRadius(focused_ ? kEditingRadius : kIdleRadius);
    if (focused_)
        frame_->add_css_class("editing");
    else
        frame_->remove_css_class("editing");
    field_->set_opacity(focused_ ? 1 : kIdleFieldOpacity);
    refreshIdleLabel(tab);
    refreshIndicator(tab);
    if (showsWarnings_) refreshPopover(tab);
    refreshAccessories(tab);
    refreshLoadingLine(tab);
}

void AddressBar::refreshIdleLabel(const std::shared_ptr<BrowserTab>& tab) {
    idleLabel_->set_visible(!focused_);
    if (focused_) return;
    const auto label = AddressBarContent::idleLabel(addressOf(tab), environment_.settings().showFullURL);
    idleLabel_->set_ellipsize(label.truncation == AddressBarContent::Truncation::middle ? Pango::EllipsizeMode::MIDDLE
                                                                                       : Pango::EllipsizeMode::END);
    // A single tertiary run is taken as the placeholder and styles the whole label; other text
    // starts from the primary style and is toned down run by run.
    const bool placeholder = label.runs.size() == 1 && label.runs[0].tone == AddressBarContent::Tone::tertiary;
    VeruText::setStyle(*idleLabel_, placeholder ? VeruText::Style::tertiary : VeruText::Style::primary);

    // One label, so the whole line truncates as one; the quieter parts take
    // the secondary style's opacity.
    PangoAttrList* attributes = VeruText::attributes({.size = kFontSize});
    const double secondaryAlpha = Veru::secondary.resolve(VeruAppearance::schemeOf(*this)).alpha;
    std::string text;
    for (const auto& run : label.runs) {
        // Pango counts attribute positions in UTF-8 bytes, which is what size() gives. For the
        // runs "bü" and " x", the first covers 0 to 3, as "ü" takes two bytes, and the second 3 to
        // 5.
        const auto start = static_cast<guint>(text.size());
        text += run.text;
        const auto end = static_cast<guint>(text.size());
        if (run.medium) {
            PangoAttribute* weight = pango_attr_weight_new(PANGO_WEIGHT_MEDIUM);
            weight->start_index = start;
            weight->end_index = end;
            // The list takes ownership of the attribute, so it is not freed here.
            pango_attr_list_insert(attributes, weight);
        }
        if (run.tone == AddressBarContent::Tone::secondary) {
            // Pango takes alpha as a 16-bit number: an opacity of 0.5 becomes 0.5 * 65535, cut to
            // 32767.
            PangoAttribute* alpha = pango_attr_foreground_alpha_new(static_cast<guint16>(secondaryAlpha * 65535));
            alpha->start_index = start;
            alpha->end_index = end;
            pango_attr_list_insert(attributes, alpha);
        }
    }
    idleLabel_->set_text(text);
    gtk_label_set_attributes(idleLabel_->gobj(), attributes);
    // The label holds its own reference to the list, so only the one created here is given up.
    pango_attr_list_unref(attributes);
}

void AddressBar::refreshIndicator(const std::shared_ptr<BrowserTab>& tab) {
    // Without a tab the same function is asked with empty values, so the symbol, colour, tooltip
    // and label are still replaced and nothing of the last tab remains.
    const auto indicator = tab ? AddressBarContent::indicator(tab->url(), tab->security(), tab->warnings())
                               : AddressBarContent::indicator(std::nullopt, SecurityState::none, {});
    indicatorSymbol_->setSymbol(indicator.symbol);
    indicatorSymbol_->setColor(colorOf(indicator.color));
    indicator_->set_tooltip_text(indicator.tooltip);
    setAccessibleLabel(*indicator_, indicator.accessibilityLabel);
}

void AddressBar::refreshPopover(const std::shared_ptr<BrowserTab>& tab) {
    const auto security = tab ? tab->security() : SecurityState::none;
    const auto address = addressOf(tab);
    popoverSymbol_->setSymbol(AddressBarContent::securitySymbol(security));
    popoverTitle_->set_text(label(security));
    // An address such as about:blank has no authority and so no host; its line is hidden instead
    // of leaving a blank row.
    const bool hasHost = address && address->hasAuthority() && !address->host().empty();
    popoverHost_->set_visible(hasHost);
    popoverHost_->set_text(hasHost ? address->host() : std::string());

    while (Gtk::Widget* child = popoverWarnings_->get_first_child()) popoverWarnings_->remove(*child);
    const auto warnings = tab ? tab->warnings() : std::vector<URLWarning>();
    for (URLWarning warning : warnings) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* symbol = Gtk::make_managed<VeruSymbolView>("exclamationmark.triangle", VeruText::calloutSize);
        symbol->setColor(Veru::secondary);
        symbol->set_valign(Gtk::Align::START);
        auto& text = VeruText::label(message(warning), {.size = VeruText::calloutSize}, VeruText::Style::secondary);
        text.set_wrap(true);
        text.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        text.set_hexpand(true);
        line->append(*symbol);
        line->append(text);
        popoverWarnings_->append(*line);
    }
    // A hidden child takes no spacing in a box, so the popover shows no gap when there are no
    // warnings.
    popoverWarnings_->set_visible(!warnings.empty());
    // The same condition that choosePageInformation checks, so the link looks disabled exactly
    // when choosing it could not open the panel.
    pageInfoButton_->set_sensitive(state_.canPerformCommand(CommandID::pageInfo));
}

void AddressBar::refreshAccessories(const std::shared_ptr<BrowserTab>& tab) {
    const auto address = addressOf(tab);
    const bool shown = AddressBarContent::showsAccessories(address, focused_);
    accessories_->set_visible(shown);
    // Below this line the tab and the address are used without a check, so showsAccessories must
    // return false whenever there is no address.
    if (!shown) return;

    const auto page = tab->webView();
    // Without a page there is no zoom to report. An empty result hides the badge, and its old text
    // stays unseen.
    const auto zoom = AddressBarContent::zoomBadgeText(page ? std::optional(page->pageZoom()) : std::nullopt);
    zoomBadge_->set_visible(zoom.has_value());
    if (zoom) zoomText_->set_text(*zoom);

    const auto& bookmarks = state_.profile->bookmarks;
    // The profile may have no bookmarks; the star is then drawn as not bookmarked.
    const bool bookmarked = bookmarks && AddressBarContent::isBookmarked(*bookmarks, *address);
    star_->setSymbol(bookmarked ? "bookmark.fill" : "bookmark");
    star_->setActive(bookmarked);
    star_->set_sensitive(state_.canPerformCommand(CommandID::addBookmark));
}

void AddressBar::refreshLoadingLine(const std::shared_ptr<BrowserTab>& tab) {
    const bool loading = tab && tab->isLoading();
    // Progress is written only while loading, so the line keeps its last length as it fades out
    // and does not jump.
    if (loading) loadingLine_->setProgress(tab->progress());
    loadingReveal_->set_reveal_child(loading);
}

}  // namespace quarn
