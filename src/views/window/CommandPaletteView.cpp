/*
 * Holds a dimming button and a floating panel for the view's whole life and moves them into and
 * out of two transition slots as the window state's visibility flag changes. While shown, typed
 * text goes from query_ through refreshRows into the model, and the model's rows go back to the
 * palette widget; changes in tabs, workspaces or settings end in the same refresh. Running a row
 * and dismissing are both handed to the model. After hiding, a tick callback waits for both slots
 * to empty before the view itself turns invisible.
 */
#include "views/window/CommandPaletteView.hpp"

#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruBin.hpp"
#include "design/components/VeruCommandPalette.hpp"
#include "design/components/VeruFloatingPanel.hpp"
#include "design/components/VeruSearchField.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"

#include <algorithm>

namespace quarn {

namespace {

constexpr int kPanelWidth = 640;
constexpr int kPanelTop = 110;
constexpr double kPanelRadius = 20;
constexpr double kMaxListHeight = 380;

constexpr std::string_view kStyle = R"css(
button.quarn-palette-dim,
button.quarn-palette-dim:hover,
button.quarn-palette-dim:active {
    background: rgba(0, 0, 0, 0.24);
    border: none;
    border-radius: 0;
    box-shadow: none;
    outline: none;
    padding: 0;
    min-width: 0;
    min-height: 0;
}
)css";

// The panel's width: 640 where the window has the room, narrower where not.
class PanelWidth : public VeruBin {
public:
    PanelWidth() : Glib::ObjectBase("QuarnPalettePanelWidth") {}

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        VeruBin::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        // The child's own minimum wins when it is larger: a minimum of 300 gives a natural width
        // of 640, one of 700 gives 700. The minimum itself is passed on unchanged, which lets the
        // panel shrink below 640.
        if (orientation == Gtk::Orientation::HORIZONTAL) natural = std::max(minimum, kPanelWidth);
    }
};

}  // namespace

CommandPaletteView::CommandPaletteView(BrowserWindowState& state, AppEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      state_(state),
      environment_(environment),
      model_(state.weak_from_this()) {
    installViewStyle("CommandPaletteView", kStyle);
    add_css_class("quarn-command-palette");
    set_name("quarn-command-palette");
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_MODAL, TRUE, -1);

    layers_ = Gtk::make_managed<Gtk::Overlay>();
    layers_->set_hexpand(true);
    layers_->set_vexpand(true);
    append(*layers_);

    dimSlot_ = Gtk::make_managed<TransitionSlot>();
    dimSlot_->set_hexpand(true);
    dimSlot_->set_vexpand(true);
    layers_->set_child(*dimSlot_);

    panelSlot_ = Gtk::make_managed<TransitionSlot>();
    panelSlot_->set_halign(Gtk::Align::CENTER);
    panelSlot_->set_valign(Gtk::Align::START);
    panelSlot_->set_margin_top(kPanelTop);
    layers_->add_overlay(*panelSlot_);

    dim_ = Gtk::make_managed<Gtk::Button>();
    // This reference keeps the button alive while no slot holds it, so the same widget can be
    // shown again. The destructor gives it back, as it does for the panel holder.
    g_object_ref_sink(dim_->gobj());
    dim_->add_css_class("quarn-palette-dim");
    dim_->set_can_focus(false);
    dim_->set_focus_on_click(false);
    gtk_accessible_update_property(GTK_ACCESSIBLE(dim_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Close").c_str(), -1);
    dim_->signal_clicked().connect([this] { model_.dismiss(); });

    palette_ = Gtk::make_managed<VeruCommandPalette>(
        query_, selection_,
        VeruCommandPalette::Options{
            .placeholder = tr("Type a command, a tab name or an address…"),
            .hint = tr("↑↓ to move · ↩ to run · > commands · @ tabs · # bookmarks"),
            .maxListHeight = kMaxListHeight,
            .onRun = [this](const VeruCommandItem& row) { model_.runItem(row); },
            .onDismiss = [this] { model_.dismiss(); },
        });
    panel_ = Gtk::make_managed<VeruFloatingPanel>(*palette_, kPanelRadius, std::nullopt,
                                                  VeruFloatingPanel::UnitPoint::top());
    auto* width = Gtk::make_managed<PanelWidth>();
    width->setChild(panel_);
    g_object_ref_sink(width->gobj());
    panelHolder_ = width;

    query_.signalChanged().connect([this](const std::string&) {
        if (shown_) refreshRows();
    });
    state_.paletteVisible.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &CommandPaletteView::followVisibility)));

    // The view starts hidden, then reads the flag once, since a flag that is already set sends no
    // change signal.
    set_visible(false);
    followVisibility();
}

CommandPaletteView::~CommandPaletteView() {
    for (auto& connection : watching_) connection.disconnect();
    // The palette watches this view's query and selection: it goes first. (When
    // the window goes, the widgets are gone already.)
    if (gobj()) {
        // The tick callback captures this view, so a pending one is removed before the members it
        // reads are gone.
        if (settleTick_) remove_tick_callback(settleTick_);
        while (Gtk::Widget* child = get_first_child()) remove(*child);
    }
    // Given back last, after the slots have been removed from the view.
    g_object_unref(panelHolder_->gobj());
    g_object_unref(dim_->gobj());
}

void CommandPaletteView::followVisibility() {
    // shown_ records what the view last acted on. A signal that brings no real change stops here;
    // otherwise show would add a second set of connections to watching_.
    if (state_.paletteVisible() == shown_) return;
    if (state_.paletteVisible())
        show();
    else
        hide();
}

void CommandPaletteView::show() {
    shown_ = true;
    // Reopened during the fade-out: the waiting callback would hide the view again once the slots
    // were empty, so it is cancelled.
    if (settleTick_) {
        remove_tick_callback(settleTick_);
        settleTick_ = 0;
    }
    set_can_target(true);
    set_visible(true);

    // These connections last only while the palette is shown; hide drops them, so a closed palette
    // does no work when tabs or settings change.
    auto rebuild = sigc::hide(sigc::mem_fun(*this, &CommandPaletteView::refreshRows));
    watching_.push_back(state_.tabs.signalChanged().connect(rebuild));
    watching_.push_back(state_.selectedTabID.signalChanged().connect(rebuild));
    watching_.push_back(state_.workspaces.signalChanged().connect(rebuild));
    watching_.push_back(state_.activeWorkspaceID.signalChanged().connect(rebuild));
    watching_.push_back(environment_.signalSettingsChanged().connect(rebuild));

    model_.show();
    // A changed query reaches refreshRows through its signal, which works because shown_ is
    // already true. When the field already holds the same text no signal comes, so the rows are
    // built directly.
    if (!query_.set(model_.query)) refreshRows();
    selection_ = 0;

    // In the animation the palette was asked for, if any.
    dimSlot_->setChild(dim_, VeruTransition::opacity());
    panelSlot_->setChild(panelHolder_, panel_->transition());
    // The count grows with each opening, so the field gets a new value every time.
    palette_->field().setFocusRequest(++focusRequests_);
}

void CommandPaletteView::hide() {
    shown_ = false;
    for (auto& connection : watching_) connection.disconnect();
    watching_.clear();
    // Keys must not reach a field that is fading out; whoever hid the palette
    // gives the keyboard to the page or elsewhere next.
    if (auto* root = gtk_widget_get_root(GTK_WIDGET(gobj()))) {
        // Focus is cleared only if it lies inside this view; a focus elsewhere in the window stays
        // where it is.
        if (GtkWidget* focus = gtk_root_get_focus(root); focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(gobj())))
            gtk_root_set_focus(root, nullptr);
    }
    // The view still covers the window while it fades, so it stops taking clicks now and not at
    // the end. show turns this back on.
    set_can_target(false);
    dimSlot_->setChild(nullptr, VeruTransition::opacity());
    panelSlot_->setChild(nullptr, panel_->transition());
    hideWhenSettled();
}

void CommandPaletteView::hideWhenSettled() {
    // An unmapped view has no visible fade to wait for, and two empty slots have nothing left to
    // play, so in both cases it is hidden at once.
    if (!get_mapped() || (dimSlot_->leavingCount() == 0 && panelSlot_->leavingCount() == 0)) {
        set_visible(false);
        return;
    }
    if (settleTick_) return;
    settleTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (dimSlot_->leavingCount() > 0 || panelSlot_->leavingCount() > 0) return true;
        // Returning false removes the callback, so the id is cleared here; show and the destructor
        // would otherwise try to remove it a second time.
        settleTick_ = 0;
        set_visible(false);
        return false;
    });
}

void CommandPaletteView::refreshRows() {
    // rows() takes no argument, so the model must be given the current text first.
    model_.query = query_();
    palette_->setItems(model_.rows());
}

}  // namespace quarn
