/*
 * Shows the window's workspaces as a row of chips and turns clicks, menu choices and the rename
 * form into edits of the workspace list. Data runs in a circle: a handler has WorkspaceEdits work
 * out a new list, apply() hands it to the window state, and the state's change signals bring
 * rebuild(), which makes the chips anew. Between opening a menu or the rename form and acting on
 * it, only a workspace's id is kept (menuTarget_, renaming_), never a chip pointer, because a chip
 * may be replaced in the meantime. The action group must exist before a menu can open, and private
 * windows never create it.
 */
#include "views/sidebar/WorkspaceSwitcher.hpp"

#include "design/components/VeruWidgets.hpp"
#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "design/SymbolCatalogue.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/WorkspaceEdits.hpp"

#include <giomm/themedicon.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

#include <algorithm>

namespace quarn {

namespace {

constexpr double kChipHeight = 26;
constexpr double kChipMinimumWidth = 28;
constexpr double kChipPadding = 10;
constexpr double kInactiveFill = 0.14;

// One workspace: its icon (and, when active, its name) on a capsule of its colour.
class WorkspaceChip : public Gtk::Button {
public:
    // Takes what it shows from the workspace once and does not follow later changes; rebuild()
    // makes a new chip instead. The size request is a minimum, so an inactive chip asks for at
    // least 28 by 26 while an active one grows with its name.
    WorkspaceChip(const Workspace& workspace, bool isActive)
        : Glib::ObjectBase("QuarnWorkspaceChip"), id(workspace.id), isActive_(isActive),
          color_(Veru::paletteColor(workspace.colorIndex)) {
        add_css_class("flat");
        add_css_class("quarn-workspace-chip");
        set_name("workspace-chip");
        set_size_request(static_cast<int>(kChipMinimumWidth), static_cast<int>(kChipHeight));
        set_valign(Gtk::Align::CENTER);
        set_tooltip_text(workspace.name);
        const std::string label = trFormat("Workspace %s", {workspace.name});
        // The -1 ends GTK's variable list of property and value pairs and has to stay last.
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
        gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, isActive, -1);

        // White stands on the active chip's solid colour; on the faint fill of an inactive chip
        // the symbol carries the workspace's own colour.
        const Rgba foreground = isActive ? Rgba::white(1) : color_;
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        row->set_halign(Gtk::Align::CENTER);
        row->set_valign(Gtk::Align::CENTER);
        auto* symbol = Gtk::make_managed<VeruSymbolView>(workspace.symbol, 11);
        symbol->setColor(DynamicColor::fixed(foreground));
        row->append(*symbol);
        if (isActive) {
            // Only the active chip gets a label, so nameLabel() is null for the others.
            name_ = &VeruText::label(workspace.name, {.size = 12, .weight = VeruText::semibold});
            name_->set_single_line_mode(true);
            VeruText::setFixedColor(*name_, foreground.red, foreground.green, foreground.blue);
            row->append(*name_);
            row->set_margin_start(static_cast<int>(kChipPadding));
            row->set_margin_end(static_cast<int>(kChipPadding));
        }
        set_child(*row);
    }

    const Uuid id;
    bool isActive() const { return isActive_; }
    Gtk::Label* nameLabel() const { return name_; }

protected:
    // The capsule is drawn before the base class draws the button's content, otherwise it would
    // cover the symbol and name. Half the height as radius makes the ends round: a height of 26
    // gives a radius of 13.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const float width = static_cast<float>(get_width());
        const float height = static_cast<float>(get_height());
        const graphene_rect_t capsule = GRAPHENE_RECT_INIT(0, 0, width, height);
        VeruDrawing::fill(snapshot->gobj(), capsule, height / 2, isActive_ ? color_ : color_.opacity(kInactiveFill));
        Gtk::Button::snapshot_vfunc(snapshot);
    }

private:
    bool isActive_;
    Rgba color_;
    Gtk::Label* name_ = nullptr;
};

}  // namespace

WorkspaceSwitcher::WorkspaceSwitcher(BrowserWindowState& state)
    : Glib::ObjectBase("QuarnWorkspaceSwitcher"),
      Gtk::Box(Gtk::Orientation::HORIZONTAL, 6),
      state_(state),
      chipRow_(Gtk::Orientation::HORIZONTAL, 6) {
    // Without these rules the theme's button background would be painted over the capsule, and its
    // padding and minimum size would add to the chip's own.
    installViewStyle("WorkspaceSwitcher",
                     "button.quarn-workspace-chip { padding: 0; min-height: 0; min-width: 0; background: none; "
                     "box-shadow: none; border: none; }\n");
    add_css_class("quarn-workspace-switcher");
    set_valign(Gtk::Align::CENTER);
    chipRow_.set_valign(Gtk::Align::CENTER);
    append(chipRow_);
    // An empty box that takes the free width, keeping the chips at the start and the plus at the
    // far end.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    append(*space);

    const bool isPrivate = state_.profile->isPrivate;
    // In a private window plus_, actions_ and menuModel_ stay null, which openMenu() and users of
    // the accessors have to allow for.
    if (!isPrivate) {
        plus_ = Gtk::make_managed<VeruIconButton>("plus", tr("New Workspace"), false, std::nullopt, 24,
                                                  [this] { state_.addWorkspace(""); });
        plus_->set_name("new-workspace");
        append(*plus_);

        // The chip menu's actions act on the chip the menu was opened for.
        actions_ = Gio::SimpleActionGroup::create();
        actions_->add_action("rename", [this] {
            if (menuTarget_) beginRename(*menuTarget_);
        });
        // The declared parameter type must match both the cast in the handler and the target that
        // openMenu() puts on the item: a string here, a 32-bit integer for "color".
        actions_->add_action_with_parameter("icon", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& value) {
            if (!menuTarget_) return;
            const auto symbol = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
            apply(WorkspaceEdits::setSymbol(state_.workspaces(), *menuTarget_, symbol.raw()));
        });
        actions_->add_action_with_parameter("color", Glib::VARIANT_TYPE_INT32, [this](const Glib::VariantBase& value) {
            if (!menuTarget_) return;
            const int index = Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(value).get();
            apply(WorkspaceEdits::setColor(state_.workspaces(), *menuTarget_, index));
        });
        // The last argument is the step in the list: -1 is one place towards the start, +1 one
        // towards the end.
        actions_->add_action("move-left", [this] {
            if (menuTarget_) apply(WorkspaceEdits::move(state_.workspaces(), *menuTarget_, -1));
        });
        actions_->add_action("move-right", [this] {
            if (menuTarget_) apply(WorkspaceEdits::move(state_.workspaces(), *menuTarget_, +1));
        });
        actions_->add_action("delete", [this] {
            if (menuTarget_) apply(WorkspaceEdits::remove(state_.workspaces(), *menuTarget_));
        });
        insert_action_group(actionPrefix, actions_);
        menuModel_ = Gio::Menu::create();
    }

    // Both signals are needed, since a chip's look depends on its workspace and on which one is
    // active. track_obj drops the connections when the switcher is destroyed, so no late change
    // reaches a dead object.
    state_.workspaces.signalChanged().connect(sigc::track_obj([this](const auto&) { rebuild(); }, *this));
    state_.activeWorkspaceID.signalChanged().connect(sigc::track_obj([this](const auto&) { rebuild(); }, *this));
    rebuild();
}

// The rename popover, anchored to the whole row; made when first needed.
Gtk::Popover& WorkspaceSwitcher::renamePopover() {
    // The popover and its field are made together, so a non-null renamePopover_ means that
    // renameField_ is set as well.
    if (renamePopover_) return *renamePopover_;
    renamePopover_ = Gtk::make_managed<Gtk::Popover>();
    renameField_ = Gtk::make_managed<Gtk::Entry>();
    auto* form = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    form->set_margin(14);
    form->set_halign(Gtk::Align::START);
    form->append(VeruText::label(tr("Rename Workspace"), {.size = VeruText::headlineSize, .weight = VeruText::semibold}));
    renameField_->set_placeholder_text(tr("Name"));
    renameField_->set_size_request(220, -1);
    // Enter in the field does the same as the Save button.
    renameField_->signal_activate().connect([this] { commitRename(); });
    form->append(*renameField_);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* push = Gtk::make_managed<Gtk::Box>();
    push->set_hexpand(true);
    buttons->append(*push);
    auto* cancel = Gtk::make_managed<Gtk::Button>(tr("Cancel"));
    cancel->set_name("rename-cancel");
    cancel->signal_clicked().connect([this] { cancelRename(); });
    buttons->append(*cancel);
    auto* save = Gtk::make_managed<Gtk::Button>(tr("Save"));
    save->set_name("rename-save");
    save->add_css_class("suggested-action");
    save->signal_clicked().connect([this] { commitRename(); });
    buttons->append(*save);
    form->append(*buttons);
    renamePopover_->set_child(*form);
    // The parent is the switcher and not a chip, so the popover outlives a rebuild() that removes
    // the chips.
    renamePopover_->set_parent(*this);
    // A click outside closes the popover and changes nothing.
    renamePopover_->signal_closed().connect([this] { renaming_.reset(); });

    return *renamePopover_;
}

// Calls renamePopover() only for its side effect of creating the field on first use.
Gtk::Entry& WorkspaceSwitcher::renameField() {
    renamePopover();
    return *renameField_;
}

// Popovers attached with set_parent are not taken off by the box itself, so they have to be
// unparented before the widget goes.
WorkspaceSwitcher::~WorkspaceSwitcher() {
    VeruWidgets::unparentPopovers(*this);
}

// The order is that of the workspace list, as rebuild() appends in that order. The pointers hold
// only until the next rebuild().
std::vector<Gtk::Button*> WorkspaceSwitcher::chips() const {
    std::vector<Gtk::Button*> out;
    for (Gtk::Widget* child = const_cast<Gtk::Box&>(chipRow_).get_first_child(); child;
         child = child->get_next_sibling())
        if (auto* chip = dynamic_cast<Gtk::Button*>(child)) out.push_back(chip);
    return out;
}

// The static_cast relies on rebuild() being the only place that fills chipRow_, and only with
// WorkspaceChip. The result is null when no chip has this id, for instance after the workspace was
// deleted.
Gtk::Button* WorkspaceSwitcher::chip(const Uuid& workspaceID) const {
    for (Gtk::Button* button : chips())
        if (static_cast<WorkspaceChip*>(button)->id == workspaceID) return button;
    return nullptr;
}

// Replaces all chips rather than comparing old and new, so any chip pointer held from before is
// stale afterwards.
void WorkspaceSwitcher::rebuild() {
    while (Gtk::Widget* child = chipRow_.get_first_child()) chipRow_.remove(*child);
    const bool isPrivate = state_.profile->isPrivate;
    for (const Workspace& workspace : state_.workspaces()) {
        auto* chip = Gtk::make_managed<WorkspaceChip>(workspace, workspace.id == state_.activeWorkspaceID());
        // The handlers outlive this loop, so they capture a copy of the id and not the reference
        // into the list.
        const Uuid id = workspace.id;
        chip->signal_clicked().connect([this, id] { state_.selectWorkspace(id); });
        if (!isPrivate) {
            auto menuClick = Gtk::GestureClick::create();
            menuClick->set_button(GDK_BUTTON_SECONDARY);
            // The gesture is captured as a plain pointer: a counted reference inside its own
            // handler would be a cycle that keeps it alive for good.
            menuClick->signal_pressed().connect([this, id, gesture = menuClick.get()](int, double, double) {
                // Claiming the press keeps other gestures from handling it too.
                gesture->set_state(Gtk::EventSequenceState::CLAIMED);
                openMenu(id);
            });
            chip->add_controller(menuClick);
        }
        chipRow_.append(*chip);
    }
}

void WorkspaceSwitcher::openMenu(const Uuid& workspaceID) {
    if (state_.profile->isPrivate || !actions_) return;
    Gtk::Button* anchor = chip(workspaceID);
    if (!anchor) return;
    // Set before the menu pops up, because the actions read it when they run and do nothing while
    // it is empty.
    menuTarget_ = workspaceID;
    const auto& list = state_.workspaces();

    // A new model each time: a popover menu does not follow a model edited under it.
    menuModel_ = Gio::Menu::create();
    auto top = Gio::Menu::create();
    top->append(tr("Rename…"), std::string(actionPrefix) + ".rename");
    auto icons = Gio::Menu::create();
    for (std::string_view symbol : WorkspaceEdits::iconSymbols()) {
        auto item = Gio::MenuItem::create(std::string(symbol), "");
        item->set_action_and_target(std::string(actionPrefix) + ".icon",
                                    Glib::Variant<Glib::ustring>::create(std::string(symbol)));
        item->set_icon(Gio::ThemedIcon::create(std::string(SymbolCatalogue::iconName(symbol))));
        icons->append_item(item);
    }
    top->append_submenu(tr("Icon"), icons);
    auto colors = Gio::Menu::create();
    for (int i = 0; i < WorkspaceEdits::colorCount; ++i) {
        // Titles count from 1 and the stored index from 0: the first item asks for title 1 and
        // carries the target 0.
        auto item = Gio::MenuItem::create(WorkspaceEdits::colorTitle(i + 1), "");
        item->set_action_and_target(std::string(actionPrefix) + ".color", Glib::Variant<int>::create(i));
        colors->append_item(item);
    }
    top->append_submenu(tr("Color"), colors);
    menuModel_->append_section(top);
    auto moves = Gio::Menu::create();
    moves->append(tr("Move Left"), std::string(actionPrefix) + ".move-left");
    moves->append(tr("Move Right"), std::string(actionPrefix) + ".move-right");
    menuModel_->append_section(moves);
    auto removal = Gio::Menu::create();
    removal->append(tr("Delete Workspace"), std::string(actionPrefix) + ".delete");
    menuModel_->append_section(removal);

    // The name must be one the constructor added, as the result of the lookup is used unchecked.
    auto enable = [this](const char* name, bool enabled) {
        std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(name))->set_enabled(enabled);
    };
    // Worked out at each opening, since one set of actions serves all chips and what is possible
    // depends on the chip and the current list.
    enable("move-left", WorkspaceEdits::canMoveLeft(list, workspaceID));
    enable("move-right", WorkspaceEdits::canMoveRight(list, workspaceID));
    enable("delete", WorkspaceEdits::canDelete(list));

    // The popover is made at the first opening and kept; later openings only exchange its model.
    if (!menu_) {
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>(menuModel_);
        menu_->add_css_class("quarn-workspace-menu");
        menu_->set_has_arrow(false);
        menu_->set_parent(*this);
    } else {
        menu_->set_menu_model(menuModel_);
    }
    // A one-pixel target at the chip's lower left corner: a chip at x 34, y 0 with height 26 gives
    // the point (34, 26).
    Gdk::Rectangle at;
    at.set_x(static_cast<int>(anchor->get_allocation().get_x()));
    at.set_y(static_cast<int>(anchor->get_allocation().get_y() + anchor->get_allocation().get_height()));
    at.set_width(1);
    at.set_height(1);
    menu_->set_pointing_to(at);
    menu_->popup();
}

// Does nothing if the workspace has left the list since the menu opened. renameField() creates the
// form when needed, which is why renameField_ can be used directly at the end.
void WorkspaceSwitcher::beginRename(const Uuid& workspaceID) {
    auto found = std::ranges::find(state_.workspaces(), workspaceID, &Workspace::id);
    if (found == state_.workspaces().end()) return;
    renameField().set_text(found->name);
    renaming_ = workspaceID;
    renamePopover().popup();
    renameField_->grab_focus();
}

void WorkspaceSwitcher::commitRename() {
    if (!renaming_) return;
    // The id is copied out and renaming_ cleared before the edit, so a second commit for the same
    // form returns at the check above. The popover's closed handler clears renaming_ again, which
    // changes nothing.
    const Uuid id = *renaming_;
    renaming_.reset();
    apply(WorkspaceEdits::rename(state_.workspaces(), id, renameField().get_text().raw()));
    if (renamePopover_) renamePopover_->popdown();
}

void WorkspaceSwitcher::cancelRename() {
    renaming_.reset();
    if (renamePopover_) renamePopover_->popdown();
}

// An empty optional means there is no edit to make; the window state is then left alone and no
// rebuild follows.
void WorkspaceSwitcher::apply(const std::optional<std::vector<Workspace>>& list) {
    if (list) state_.applyWorkspaces(*list);
}

}  // namespace quarn
