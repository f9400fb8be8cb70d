/*
 * Puts a board screen together: a header with the board menu, a middle slot, an Add menu and Done,
 * above a body that shows the board as a list or as a free surface. The constructor builds the
 * actions, header and body before updateLayout fills the middle slot and the body, and then
 * listens to the controller's board and boards signals. Menu items name actions in the "canvas"
 * group, whose handlers pass the work to the controller or to CanvasHeaderActions. Width decides
 * the layout: an allocation that crosses kCompactWidth schedules an idle, which runs updateLayout
 * again. Handlers that finish later share the compact state through compactFlag_, which they hold
 * weakly so that they can outlive the view.
 */
#include "canvas/views/CanvasBoardView.hpp"

#include "base/I18n.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasHeaderActions.hpp"
#include "canvas/views/CanvasBoardSurface.hpp"
#include "canvas/views/CanvasCardList.hpp"
#include "design/SymbolCatalogue.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruBin.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"

#include <gdk/gdkkeysyms.h>
#include <giomm/themedicon.h>
#include <glibmm/main.h>
#include <gtkmm/snapshot.h>

namespace quarn {

namespace {

constexpr int kHeaderSpacing = 8;
constexpr int kSearchWidth = 190;

// The hairline under the header.
class Hairline : public Gtk::Widget {
public:
    // Passing a name to ObjectBase registers a GType of its own for this widget. The request of -1
    // by 1 leaves the width to the parent and reserves one pixel of height.
    Hairline() : Glib::ObjectBase("QuarnCanvasHairline") {
        set_size_request(-1, 1);
        set_hexpand(true);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        // The colour is resolved at each draw, so the line follows the widget's current light or
        // dark scheme.
        VeruDrawing::fill(snapshot->gobj(), rect, 0, Veru::hairline.resolve(VeruAppearance::schemeOf(*this)));
    }
};

// Builds a menu item with a themed icon looked up from a symbol name. The action may be empty when
// the caller sets it afterwards together with a target, as the board items do.
Glib::RefPtr<Gio::MenuItem> entry(const std::string& title, const std::string& action, std::string_view symbol) {
    auto item = Gio::MenuItem::create(title, action);
    item->set_icon(Gio::ThemedIcon::create(std::string(SymbolCatalogue::iconName(symbol))));
    return item;
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    // The property list is variadic and ends at -1; without that end mark GTK would read on past
    // the arguments.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace

// The initial width lets the first layout be built compact at once, before any allocation. Without
// it the view starts regular, and the first narrow allocation switches it.
CanvasBoardView::CanvasBoardView(std::shared_ptr<CanvasController> controller, CanvasHost host,
                                 Scheduler& scheduler, std::optional<int> initialWidth)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      controller_(std::move(controller)),
      host_(std::move(host)),
      scheduler_(scheduler) {
    set_name("canvas");
    set_hexpand(true);
    set_vexpand(true);
    compact_ = initialWidth && *initialWidth < kCompactWidth;
    *compactFlag_ = compact_;

    // The order matters from here on: updateLayout appends to middle_, which buildHeader creates,
    // and to body_, so both must exist before it runs.
    buildActions();
    buildHeader();
    append(*Gtk::make_managed<Hairline>());
    body_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    body_->set_hexpand(true);
    body_->set_vexpand(true);
    append(*body_);
    updateLayout();

    // Escape that nothing inside took (an editor, a connection, a selection) is Done.
    keys_ = Gtk::EventControllerKey::create();
    keys_->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            // Returning false passes other keys on, so shortcuts handled further out still work.
            if (keyval != GDK_KEY_Escape) return false;
            done();
            return true;
        },
        false);
    add_controller(keys_);

    // Both signals lead to the same refresh, because the label shows the open board while the menu
    // also lists the others. sigc::hide drops the signal's argument, which is not needed: the
    // handlers read the controller afresh.
    auto boardChanged = [this] {
        refreshBoardLabel();
        rebuildBoardMenu();
    };
    connections_.push_back(controller_->board.signalChanged().connect(sigc::hide(boardChanged)));
    connections_.push_back(controller_->boards.signalChanged().connect(sigc::hide(boardChanged)));
    // Fills in the name and sync symbol for the first time. The board menu has no model yet, so
    // rebuildBoardMenu returns at once here.
    boardChanged();
}

// The controller is shared and may outlive the view, so the handlers that captured this are cut
// off first, along with a pending layout idle. Saving comes last, when a change signal it might
// cause can no longer reach the view.
CanvasBoardView::~CanvasBoardView() {
    for (auto& connection : connections_) connection.disconnect();
    layoutIdle_.disconnect();
    closeDialog(renameDialog_);
    closeDialog(deleteDialog_);
    leave();
}

// Saves the board at most once per view. The destructor calls it too, so a screen that disappears
// without Done still has its board saved.
void CanvasBoardView::leave() {
    if (left_) return;
    left_ = true;
    controller_->saveNow();
}

void CanvasBoardView::done() {
    // A later leave() need not write again.
    left_ = true;
    CanvasHeaderActions::done(*controller_, host_);
}

// ---------------------------------------------------------------------------
// Actions and menus
// ---------------------------------------------------------------------------

void CanvasBoardView::buildActions() {
    actions_ = Gio::SimpleActionGroup::create();
    auto open = actions_->add_action_with_parameter("open-board", Glib::VARIANT_TYPE_STRING,
                                                    [this](const Glib::VariantBase& value) {
        // The target is the board's id as text, as rebuildBoardMenu wrote it. Text that does not
        // parse as an id opens nothing.
        auto id = Uuid::parse(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get().raw());
        if (id) controller_->openBoard(*id);
    });
    actions_->add_action("new", [this] { controller_->newBoard(""); });
    actions_->add_action("rename", [this] { presentRename(); });
    actions_->add_action("sync", [this] { CanvasHeaderActions::toggleSync(*controller_); });
    actions_->add_action("export", [this] { CanvasHeaderActions::exportBoard(*controller_, host_); });
    actions_->add_action("delete", [this] { presentDelete(); });
    // compact_ is read when the action runs, not when it is registered, so the note is added for
    // the layout of that moment.
    actions_->add_action("note", [this] { CanvasHeaderActions::addNote(*controller_, compact_); });
    actions_->add_action("page", [this] {
        // Uses the page remembered when the Add menu was last built, so the action concerns the
        // page the menu offered, even if the window has moved on since.
        if (menuPage_) CanvasHeaderActions::addPage(*controller_, *menuPage_, compact_);
    });
    actions_->add_action("capture", [this] {
        if (!menuPage_) return;
        // The callback can ask for the layout after the view has been destroyed. It then finds the
        // flag expired and answers false, meaning regular; while the view lives it gets the
        // current state, even if the layout changed after the capture began.
        std::weak_ptr<bool> flag = compactFlag_;
        CanvasHeaderActions::addCapture(controller_, host_, *menuPage_, [flag] {
            auto compact = flag.lock();
            return compact && *compact;
        });
    });
    actions_->add_action("paste", [this] { paste(); });
    // The group's name is the prefix in the item names: "canvas.rename" reaches the "rename"
    // action through this widget and its descendants.
    insert_action_group("canvas", actions_);
}

// Does nothing until the menu has been opened once, since the model is made then. From then on
// each board change comes here, and the menu is refilled when something it shows has changed.
void CanvasBoardView::rebuildBoardMenu() {
    if (!boardMenuModel_) return;
    const CanvasBoard& open = controller_->board();
    // Most board changes (a card moved, a letter typed) leave the menu as it is;
    // rebuilding it then would replace its items under the pointer of an open menu.
    std::string shown = open.id.toString() + (open.isSynced ? "+" : "-") + (host_.canSync ? "+" : "-");
    // The text stands for all that the menu depends on. A synchronized board on a host that cannot
    // sync starts with its id and "+-", followed by a line with id and name for each board, so a
    // rename, a new board, another order or a change of sync state gives a different text.
    // Anything new the menu comes to show must be added here too, or it will go stale.
    for (const auto& board : controller_->boards()) shown += '\n' + board.id.toString() + board.name;
    if (shown == boardMenuShown_) return;
    boardMenuShown_ = std::move(shown);
    auto boards = Gio::Menu::create();
    for (const auto& board : controller_->boards()) {
        // The open board carries a checkmark and the others a plain board symbol. The item gets
        // its action on the next line, since it needs the id as target.
        auto item = entry(board.name, "", board.id == open.id ? "checkmark" : "rectangle.3.group");
        item->set_action_and_target("canvas.open-board", Glib::Variant<Glib::ustring>::create(board.id.toString()));
        boards->append_item(item);
    }
    auto commands = Gio::Menu::create();
    commands->append_item(entry(tr("New Canvas"), "canvas.new", "plus"));
    commands->append_item(entry(tr("Rename…"), "canvas.rename", "pencil"));
    if (host_.canSync)
        commands->append_item(entry(open.isSynced ? tr("Stop Synchronizing This Canvas") : tr("Synchronize This Canvas"),
                                    "canvas.sync", "arrow.triangle.2.circlepath"));
    commands->append_item(entry(tr("Export as Markdown…"), "canvas.export", "square.and.arrow.up"));
    auto danger = Gio::Menu::create();
    auto remove = entry(tr("Delete Canvas…"), "canvas.delete", "trash");
    remove->set_attribute_value("css-class", Glib::Variant<Glib::ustring>::create("destructive"));
    danger->append_item(remove);

    // The model is emptied and refilled rather than replaced, because the menu button holds this
    // same object and follows its changes.
    boardMenuModel_->remove_all();
    boardMenuModel_->append_section(boards);
    boardMenuModel_->append_section(commands);
    boardMenuModel_->append_section(danger);
}

// Takes the current page and builds the items from it in one step, so menuPage_ and the items
// agree. Without a page the menu offers just Note and Paste; a capture also needs a host that
// provides one.
void CanvasBoardView::rebuildAddMenu() {
    menuPage_ = host_.currentPage ? host_.currentPage() : std::nullopt;
    addMenuModel_->remove_all();
    addMenuModel_->append_item(entry(tr("Note"), "canvas.note", "note.text"));
    if (menuPage_) {
        addMenuModel_->append_item(entry(tr("Current Page"), "canvas.page", "globe"));
        if (host_.capture)
            addMenuModel_->append_item(entry(tr("Capture of Current Page"), "canvas.capture", "camera.viewfinder"));
    }
    addMenuModel_->append_item(entry(tr("Paste Link or Text"), "canvas.paste", "doc.on.clipboard"));
}

// Needs the header to exist, as it writes to boardName_ and syncSymbol_ directly. The symbol is
// hidden rather than removed, so a board can start or stop synchronizing without a rebuild of the
// label.
void CanvasBoardView::refreshBoardLabel() {
    const CanvasBoard& board = controller_->board();
    boardName_->set_text(board.name);
    syncSymbol_->set_visible(board.isSynced);
}

// ---------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------

void CanvasBoardView::buildHeader() {
    header_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kHeaderSpacing);
    header_->set_margin_start(14);
    header_->set_margin_end(14);
    header_->set_margin_top(9);
    header_->set_margin_bottom(9);

    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* symbol = Gtk::make_managed<VeruSymbolView>("rectangle.3.group", VeruText::headlineSize + 2);
    symbol->setGradient(Veru::accentGradient());
    symbol->set_valign(Gtk::Align::CENTER);
    label->append(*symbol);
    boardName_ = &VeruText::label("", {.size = VeruText::headlineSize, .weight = VeruText::semibold});
    boardName_->set_single_line_mode(true);
    boardName_->set_valign(Gtk::Align::CENTER);
    label->append(*boardName_);
    syncSymbol_ = Gtk::make_managed<VeruSymbolView>("arrow.triangle.2.circlepath", VeruText::captionSize + 2);
    syncSymbol_->setColor(Veru::secondary);
    syncSymbol_->set_valign(Gtk::Align::CENTER);
    // The symbol has no text, so a screen reader gets its meaning from this label.
    setAccessibleLabel(*syncSymbol_, tr("Synchronized"));
    label->append(*syncSymbol_);
    auto* chevron = Gtk::make_managed<VeruSymbolView>("chevron.down", VeruText::captionSize);
    chevron->setColor(Veru::secondary);
    chevron->set_valign(Gtk::Align::CENTER);
    label->append(*chevron);

    boardMenu_ = Gtk::make_managed<Gtk::MenuButton>();
    boardMenu_->set_name("canvas-board-menu");
    boardMenu_->set_has_frame(false);
    boardMenu_->set_always_show_arrow(false);
    boardMenu_->set_child(*label);
    // A menu of every board costs much of an opening of the screen: it is made
    // when first opened, then kept up to date as boards change.
    boardMenu_->set_create_popup_func([this] {
        // The function runs before each opening, but a model once made is kept. It must be
        // assigned before rebuildBoardMenu, which returns early without one; boardMenuShown_ is
        // still empty then, so the first call does fill it.
        if (boardMenuModel_) return;
        boardMenuModel_ = Gio::Menu::create();
        rebuildBoardMenu();
        boardMenu_->set_menu_model(boardMenuModel_);
    });
    boardMenu_->set_valign(Gtk::Align::CENTER);
    header_->append(*boardMenu_);

    // An empty box that takes the spare width, pushing what follows to the far end. Its minimum of
    // 4 keeps a gap when there is none to spare.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    space->set_size_request(4, -1);
    header_->append(*space);

    // A fixed place for the search field or the toggle. updateLayout swaps them inside it, so
    // neither has to be inserted at the right position among the header's other children.
    middle_ = Gtk::make_managed<Gtk::Box>();
    middle_->set_valign(Gtk::Align::CENTER);
    header_->append(*middle_);

    addMenuModel_ = Gio::Menu::create();
    auto* addLabel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* plus = Gtk::make_managed<VeruSymbolView>("plus", VeruText::bodySize);
    plus->set_valign(Gtk::Align::CENTER);
    addLabel->append(*plus);
    addLabel->append(VeruText::label(tr("Add"), {.size = VeruText::bodySize, .weight = VeruText::medium}));
    addMenu_ = Gtk::make_managed<Gtk::MenuButton>();
    addMenu_->set_name("canvas-add");
    addMenu_->set_has_frame(false);
    addMenu_->set_child(*addLabel);
    addMenu_->set_menu_model(addMenuModel_);
    addMenu_->set_valign(Gtk::Align::CENTER);
    // What the menu offers follows the window when it opens.
    addMenu_->set_create_popup_func([this] { rebuildAddMenu(); });
    // Fills the menu once now, so that the model is not empty before the first opening.
    rebuildAddMenu();
    header_->append(*addMenu_);

    done_ = Gtk::make_managed<Gtk::Button>(tr("Done"));
    done_->set_name("canvas-done");
    done_->set_valign(Gtk::Align::CENTER);
    done_->signal_clicked().connect([this] { done(); });
    header_->append(*done_);
    append(*header_);
}

// ---------------------------------------------------------------------------
// Layout: regular or compact
// ---------------------------------------------------------------------------

void CanvasBoardView::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Box::size_allocate_vfunc(width, height, baseline);
    const bool compact = width < kCompactWidth;
    if (compact == compact_ || layoutIdle_.connected()) return;
    // Children cannot change inside an allocation.
    layoutIdle_ = Glib::signal_idle().connect(
        [this] {
            // The width is read again because further allocations may have come before the idle
            // ran. A window made narrow and wide again in between ends with now equal to compact_,
            // and nothing is rebuilt.
            const bool now = get_width() < kCompactWidth;
            if (now != compact_) {
                compact_ = now;
                *compactFlag_ = now;
                updateLayout();
            }
            // Returning false removes the idle, so that layoutIdle_ is free for the next crossing.
            // The high idle priority runs it ahead of GTK's redraw.
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

// Chooses between surface and list for the compact layout. The choice stays when the window grows
// to regular, so it applies again once the window is narrow.
void CanvasBoardView::setShowsMapOnPhone(bool shows) {
    if (shows == showsMapOnPhone_) return;
    CanvasBoardSurface::withMotion(MotionToken::expressive, [&] { showsMapOnPhone_ = shows; });
    updateLayout();
}

// Brings the children in line with compact_ and showsMapOnPhone_, building just what is missing,
// so repeated calls are harmless. Afterwards exactly one of toggle_ and search_ is set, and
// exactly one of list_ and surface_. The widgets are managed: removing one from its box gives up
// the box's hold on it, so its pointer is cleared at once.
void CanvasBoardView::updateLayout() {
    // The middle of the header: the toggle when compact, else the search field.
    if (compact_ && !toggle_) {
        if (search_) middle_->remove(*search_);
        search_ = nullptr;
        // A click comes back here through setShowsMapOnPhone. As compact_ has not changed and
        // toggle_ is set, the button is updated below rather than removed during its own click.
        toggle_ = Gtk::make_managed<VeruIconButton>("map", tr("Show as Canvas"), false, std::nullopt, 28,
                                                    [this] { setShowsMapOnPhone(!showsMapOnPhone_); });
        middle_->append(*toggle_);
    } else if (!compact_ && !search_) {
        if (toggle_) middle_->remove(*toggle_);
        toggle_ = nullptr;
        search_ = Gtk::make_managed<VeruSearchField>(
            controller_->query, VeruSearchField::Options{.placeholder = tr("Search cards"),
                                                         .symbol = "magnifyingglass",
                                                         .height = 30,
                                                         .fontSize = 13,
                                                         .identifier = std::string("canvas-search"),
                                                         .onSubmit = [] {}});
        search_->set_size_request(kSearchWidth, -1);
        middle_->append(*search_);
    }
    if (toggle_) {
        // Runs on each call, also for a toggle just made. The symbol and label name what a click
        // leads to: with the surface showing they offer the list, and the other way round.
        toggle_->setActive(showsMapOnPhone_);
        toggle_->setSymbol(showsMapOnPhone_ ? "list.bullet" : "map");
        toggle_->setLabel(showsMapOnPhone_ ? tr("Show as List") : tr("Show as Canvas"));
    }

    // Only a compact view without the map choice shows the list. Going from regular to compact
    // with showsMapOnPhone_ set therefore keeps the existing surface, while without it the surface
    // makes way for the list.
    const bool showsList = compact_ && !showsMapOnPhone_;
    // Holds its own copy of the host, so it does not depend on the view. A host without an open
    // function makes it do nothing.
    auto opener = [host = host_](const Url& address) {
        if (host.open) host.open(address);
    };
    if (showsList && !list_) {
        if (surface_) body_->remove(*surface_);
        surface_ = nullptr;
        list_ = Gtk::make_managed<CanvasCardList>(*controller_, opener);
        body_->append(*list_);
    } else if (!showsList && !surface_) {
        if (list_) body_->remove(*list_);
        list_ = nullptr;
        surface_ = Gtk::make_managed<CanvasBoardSurface>(*controller_, opener, scheduler_);
        surface_->set_hexpand(true);
        surface_->set_vexpand(true);
        body_->append(*surface_);
    }
}

// The background is drawn before the base class draws the children, or it would cover them.
void CanvasBoardView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    VeruDrawing::fill(snapshot->gobj(), rect, 0, Veru::background.resolve(VeruAppearance::schemeOf(*this)));
    Gtk::Box::snapshot_vfunc(snapshot);
}

// ---------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------

void CanvasBoardView::paste() {
    auto clipboard = get_clipboard();
    // The card is placed when the text arrives, even if the screen has gone.
    std::weak_ptr<bool> flag = compactFlag_;
    // The clipboard is captured because the finish call needs it, and the controller because the
    // shared pointer keeps it alive until the text arrives. The view itself is not captured.
    clipboard->read_text_async([clipboard, controller = controller_, flag](Glib::RefPtr<Gio::AsyncResult>& result) {
        Glib::ustring text;
        try {
            text = clipboard->read_text_finish(result);
        } catch (const Glib::Error&) {
            return;  // nothing that reads as text
        }
        auto compact = flag.lock();
        // With the view gone the flag has expired and the text is pasted as for the regular
        // layout.
        CanvasHeaderActions::paste(*controller, text.raw(), compact && *compact);
    });
}

// ---------------------------------------------------------------------------
// Alerts
// ---------------------------------------------------------------------------

void CanvasBoardView::closeDialog(std::unique_ptr<Gtk::MessageDialog>& dialog) {
    if (!dialog) return;
    dialog->hide();
    // Often closed from its own response handler: deleted once that has returned.
    std::shared_ptr<Gtk::MessageDialog> closing(dialog.release());
    Glib::signal_idle().connect_once([closing] {});
}

// Replaces a rename dialog that is still open. The view may not be inside a window, in which case
// the root is no Gtk::Window and the dialog is made without a parent; it is modal either way.
void CanvasBoardView::presentRename() {
    closeDialog(renameDialog_);
    auto* parent = dynamic_cast<Gtk::Window*>(get_root());
    renameDialog_ = parent ? std::make_unique<Gtk::MessageDialog>(*parent, tr("Rename canvas"), false,
                                                                  Gtk::MessageType::OTHER, Gtk::ButtonsType::NONE, true)
                           : std::make_unique<Gtk::MessageDialog>(tr("Rename canvas"), false, Gtk::MessageType::OTHER,
                                                                  Gtk::ButtonsType::NONE, true);
    renameDialog_->set_name("canvas-rename");
    renameEntry_ = Gtk::make_managed<Gtk::Entry>();
    renameEntry_->set_placeholder_text(tr("Name"));
    renameEntry_->set_text(controller_->board().name);
    // Enter in the entry triggers the default response, set below to Rename, so the keyboard alone
    // is enough.
    renameEntry_->set_activates_default(true);
    renameDialog_->get_message_area()->append(*renameEntry_);
    renameDialog_->add_button(tr("Cancel"), Gtk::ResponseType::CANCEL);
    renameDialog_->add_button(tr("Rename"), Gtk::ResponseType::ACCEPT);
    renameDialog_->set_default_response(Gtk::ResponseType::ACCEPT);
    renameDialog_->signal_response().connect([this](int response) {
        // The text is read before the dialog is closed, since the entry belongs to it, and the
        // pointer is cleared because the entry goes with the dialog. Cancel or closing the window
        // brings another response, and the name stays as it was.
        const std::string draft = renameEntry_ ? renameEntry_->get_text().raw() : std::string();
        renameEntry_ = nullptr;
        closeDialog(renameDialog_);
        if (response == Gtk::ResponseType::ACCEPT) CanvasHeaderActions::rename(*controller_, draft);
    });
    renameDialog_->present();
    renameEntry_->grab_focus();
}

// Asks before deleting, with the title and message made from the open board. The false argument
// turns markup off, so characters such as & or < in the title are shown as they are.
void CanvasBoardView::presentDelete() {
    closeDialog(deleteDialog_);
    const CanvasBoard& board = controller_->board();
    auto* parent = dynamic_cast<Gtk::Window*>(get_root());
    const std::string title = CanvasHeaderActions::deleteTitle(board);
    deleteDialog_ = parent ? std::make_unique<Gtk::MessageDialog>(*parent, title, false, Gtk::MessageType::WARNING,
                                                                  Gtk::ButtonsType::NONE, true)
                           : std::make_unique<Gtk::MessageDialog>(title, false, Gtk::MessageType::WARNING,
                                                                  Gtk::ButtonsType::NONE, true);
    deleteDialog_->set_name("canvas-delete");
    deleteDialog_->set_title(title);
    deleteDialog_->set_secondary_text(CanvasHeaderActions::deleteMessage(board));
    deleteDialog_->add_button(tr("Cancel"), Gtk::ResponseType::CANCEL);
    auto* remove = deleteDialog_->add_button(tr("Delete Canvas"), Gtk::ResponseType::ACCEPT);
    remove->add_css_class("destructive-action");
    // Cancel is the default here, unlike in the rename dialog, so pressing Enter straight away
    // does not delete the board.
    deleteDialog_->set_default_response(Gtk::ResponseType::CANCEL);
    deleteDialog_->signal_response().connect([this](int response) {
        // The dialog is closed before the board is deleted, so the change signals that may follow
        // find deleteDialog_ already empty.
        closeDialog(deleteDialog_);
        if (response == Gtk::ResponseType::ACCEPT) controller_->deleteBoard();
    });
    deleteDialog_->present();
}

}  // namespace quarn
