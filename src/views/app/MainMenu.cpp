/*
 * Publishes the application's menu bar and keeps its actions in step with the front window. The
 * constructor registers the actions, observes the front window and lets rebuild turn the model's
 * menus into a Gio menu, accelerators and a list of key bindings. Commands arrive from two sides,
 * activated actions and keys caught by handleKey, and meet in runCommand, which passes them to the
 * model and then refreshes. refresh copies the model's enabled and checked states into the
 * actions; changes in the front window or its selected tab trigger it too.
 */
#include "views/app/MainMenu.hpp"

#include "app/MainMenuHost.hpp"
#include "platform/gtk/Accelerators.hpp"
#include "platform/gtk/ShortcutKeys.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

#include <giomm/menuitem.h>
#include <glibmm/variant.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <utility>

namespace quarn {

namespace {

using Item = MainMenuModel::Item;
using Standard = MainMenuModel::Standard;

// The usual keys of Linux browsers, besides each command's own shortcut. Not
// shown in menus and not stored.
constexpr std::pair<CommandID, const char*> kFixedKeys[] = {
    {CommandID::goBack, "<Alt>Left"},
    {CommandID::goForward, "<Alt>Right"},
    {CommandID::reload, "F5"},
    {CommandID::hardReload, "<Primary>F5"},
    {CommandID::hardReload, "<Shift>F5"},
    {CommandID::toggleFullScreen, "F11"},
    {CommandID::nextTab, "<Primary>Tab"},
    {CommandID::nextTab, "<Primary>Page_Down"},
    {CommandID::previousTab, "<Primary><Shift>Tab"},
    {CommandID::previousTab, "<Primary><Shift>ISO_Left_Tab"},
    {CommandID::previousTab, "<Primary>Page_Up"},
    {CommandID::openLocation, "F6"},
    {CommandID::openLocation, "<Alt>d"},
    {CommandID::findNext, "F3"},
    {CommandID::findPrevious, "<Shift>F3"},
};

// addActions registers these names and rebuild refers to them with the "app." prefix. Both sides
// must use the same text, since GTK matches menu items to actions by name.
constexpr const char* kSelectTab = "menu-select-tab";
constexpr const char* kOpenProfile = "menu-open-profile";
constexpr const char* kMenuShown = "menu-shown";

// Ties one editing item to the names it goes by in three places: the application action behind the
// menu item, the GTK widget action and the WebKit editing command. forwardEdit picks one of the
// last two by what has the focus.
struct EditAction {
    Standard standard;
    const char* action;
    const char* gtkAction;  // on a focused GTK widget
    const char* webCommand;  // on a focused web view
};

// Paste and match style differs from plain paste in web views alone; on a GTK widget both run
// clipboard.paste.
constexpr EditAction kEditActions[] = {
    {Standard::undo, "menu-undo", "text.undo", WEBKIT_EDITING_COMMAND_UNDO},
    {Standard::redo, "menu-redo", "text.redo", WEBKIT_EDITING_COMMAND_REDO},
    {Standard::cut, "menu-cut", "clipboard.cut", WEBKIT_EDITING_COMMAND_CUT},
    {Standard::copy, "menu-copy", "clipboard.copy", WEBKIT_EDITING_COMMAND_COPY},
    {Standard::paste, "menu-paste", "clipboard.paste", WEBKIT_EDITING_COMMAND_PASTE},
    {Standard::pasteAndMatchStyle, "menu-paste-plain", "clipboard.paste", WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT},
    {Standard::deleteSelection, "menu-delete", "selection.delete", "Delete"},
    {Standard::selectAll, "menu-select-all", "selection.select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

// Returns null for standard items that are not editing commands, such as about or quit. rebuild
// relies on this to tell the two kinds apart.
const EditAction* editAction(Standard standard) {
    for (const auto& edit : kEditActions)
        if (edit.standard == standard) return &edit;
    return nullptr;
}

// GTK reads "_" in menu labels as a mnemonic mark.
Glib::ustring label(const std::string& title) {
    // Doubling the underscore makes GTK show it literally: "my_profile" becomes "my__profile" and
    // is displayed as "my_profile".
    std::string out;
    for (char c : title) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

// Gives no value for text that is empty, cannot be parsed or names no key. The key is lowered so
// that bindings written with "T" and "t" compare equal when rebuild looks for clashes.
std::optional<std::pair<guint, GdkModifierType>> parseAccelerator(const std::string& accelerator) {
    guint keyval = 0;
    GdkModifierType modifiers{};
    if (accelerator.empty() || !gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers) || keyval == 0)
        return std::nullopt;
    return std::pair{gdk_keyval_to_lower(keyval), modifiers};
}

}  // namespace

MainMenu::MainMenu(Gtk::Application& application, MainMenuHost& host)
    : application_(application), host_(host), model_(host) {
    // Has to come before rebuild, which ends in refresh and there uses commandActions_ and
    // selectTabAction_.
    addActions();
    frontChanged_ = host_.signalFrontWindowChanged().connect([this] {
        observeFrontWindow();
        refresh();
    });
    observeFrontWindow();
    rebuild();
}

MainMenu::~MainMenu() {
    // The handlers capture a bare this, and the host, the windows and the tabs are not owned here.
    // Each connection has to be cut, or a later signal would call into a destroyed menu.
    frontChanged_.disconnect();
    for (auto& connection : windowConnections_) connection.disconnect();
    for (auto& connection : tabConnections_) connection.disconnect();
    for (auto& connection : keyConnections_) connection.disconnect();
    // An empty list takes the accelerators off an action. The application would otherwise keep
    // them after the actions are removed.
    for (const auto& command : commandActions_) application_.set_accels_for_action("app." + actionName(command.first), {});
    for (int tag = 0; tag < 9; ++tag)
        application_.set_accels_for_action(std::string("app.") + kSelectTab + "(" + std::to_string(tag) + ")", {});
    application_.set_accels_for_action("app.menu-quit", {});
    application_.set_accels_for_action("window.minimize", {});
    for (const auto& name : actionNames_) application_.remove_action(name);
    // Clears the menu bar just when it is still the one made here; a bar set by someone else in
    // the meantime stays.
    if (application_.get_menubar() == menubar_) gtk_application_set_menubar(application_.gobj(), nullptr);
}

std::string MainMenu::actionName(CommandID command) { return std::string(rawValue(command)); }

void MainMenu::addActions() {
    // Records the name along with adding the action, so that the destructor can remove exactly
    // what was added.
    auto add = [this](const Glib::RefPtr<Gio::SimpleAction>& action) {
        application_.add_action(action);
        actionNames_.push_back(action->get_name());
    };
    for (auto command : allCommands()) {
        auto name = actionName(command);
        // A checkable command gets an action with a boolean state, which GTK draws as a check
        // mark; the others have no state.
        auto action = MainMenuModel::isCheckable(command) ? Gio::SimpleAction::create_bool(name, false)
                                                          : Gio::SimpleAction::create(name);
        action->signal_activate().connect([this, command](const Glib::VariantBase&) { runCommand(command); });
        // The check mark is the model's: a request to change it is ignored.
        if (MainMenuModel::isCheckable(command)) action->signal_change_state().connect([](const Glib::VariantBase&) {});
        commandActions_[command] = action;
        add(action);
    }

    auto about = Gio::SimpleAction::create("menu-about");
    about->signal_activate().connect([this](const Glib::VariantBase&) { host_.showAboutWindow(); });
    add(about);
    auto quit = Gio::SimpleAction::create("menu-quit");
    quit->signal_activate().connect([this](const Glib::VariantBase&) { host_.quit(); });
    add(quit);

    for (const auto& edit : kEditActions) {
        auto action = Gio::SimpleAction::create(edit.action);
        auto standard = edit.standard;
        action->signal_activate().connect([this, standard](const Glib::VariantBase&) { forwardEdit(standard); });
        add(action);
    }

    selectTabAction_ = Gio::SimpleAction::create(kSelectTab, Glib::VARIANT_TYPE_INT32);
    selectTabAction_->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        // cast_dynamic throws on a variant of another type, so the type is checked first and a
        // wrong parameter is ignored.
        if (!parameter.is_of_type(Glib::VARIANT_TYPE_INT32)) return;
        model_.selectTabByNumber(Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(parameter).get());
        refresh();
    });
    add(selectTabAction_);

    auto openProfile = Gio::SimpleAction::create(kOpenProfile, Glib::VARIANT_TYPE_STRING);
    openProfile->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        if (!parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
        model_.openProfileWindow(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get().raw());
    });
    add(openProfile);

    // GTK sets this state while a menu of the bar is open: the moment to
    // bring every state up to date and to note what the Edit items act on.
    auto shown = Gio::SimpleAction::create_bool(kMenuShown, false);
    // Captures the bare pointer: a RefPtr to the action inside its own handler would keep the
    // action alive for good.
    shown->signal_change_state().connect([this, raw = shown.get()](
                                             const Glib::VariantBase& value) {
        if (!value.is_of_type(Glib::VARIANT_TYPE_BOOL)) return;
        bool open = Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(value).get();
        if (open) {
            GtkWidget* focus = nullptr;
            // Opening a menu can move the focus, so the focused widget is read now, before an item
            // is chosen, and kept for forwardEdit.
            if (auto* window = application_.get_active_window()) focus = gtk_window_get_focus(window->gobj());
            editTarget_ = GObjectPtr<GtkWidget>::retain(focus);
            refresh();
        }
        // With a handler connected, GSimpleAction no longer applies the requested state by itself,
        // so the handler has to do it.
        raw->set_state(value);
    });
    add(shown);
}

void MainMenu::rebuild() {
    const auto settings = host_.settings();
    const auto menus = MainMenuModel::build(settings, host_.profiles());
    auto bar = Gio::Menu::create();
    // The bindings are collected afresh along with the menus; keeping the old ones would leave
    // changed shortcuts working on their former keys.
    keyBindings_.clear();

    for (const auto& menu : menus) {
        auto submenu = Gio::Menu::create();
        auto section = Gio::Menu::create();
        // Closes the current group and starts the next. Empty groups are dropped, so two
        // separators in a row, or one at the start of a menu, add no blank section.
        auto endSection = [&] {
            if (section->get_n_items() > 0) submenu->append_section(section);
            section = Gio::Menu::create();
        };
        for (const auto& item : menu.items) {
            switch (item.kind) {
                case Item::Kind::separator:
                    endSection();
                    break;
                case Item::Kind::command: {
                    section->append_item(Gio::MenuItem::create(label(item.title), "app." + actionName(item.command)));
                    // Bindings are stored in menu order, which decides who wins a shared key:
                    // handleKey tries them from the front. The tag is 0 here because runKeyBinding
                    // reads it just when there is no command.
                    if (item.keyEquivalent)
                        if (auto parsed = parseAccelerator(gtkAccelerator(*item.keyEquivalent)))
                            keyBindings_.push_back({parsed->first, parsed->second, item.command, 0});
                    break;
                }
                case Item::Kind::tabNumber: {
                    auto entry = Gio::MenuItem::create(label(item.title), "");
                    // The target must be a 32-bit integer, the parameter type selectTabAction_ was
                    // created with; GTK would show the item as disabled on a mismatch.
                    entry->set_action_and_target(std::string("app.") + kSelectTab,
                                                 Glib::Variant<gint32>::create(item.tag));
                    section->append_item(entry);
                    if (item.keyEquivalent)
                        if (auto parsed = parseAccelerator(gtkAccelerator(*item.keyEquivalent)))
                            keyBindings_.push_back({parsed->first, parsed->second, std::nullopt, item.tag});
                    break;
                }
                case Item::Kind::submenu: {
                    auto profiles = Gio::Menu::create();
                    for (const auto& profile : item.submenu) {
                        auto entry = Gio::MenuItem::create(label(profile.title), "");
                        entry->set_action_and_target(std::string("app.") + kOpenProfile,
                                                     Glib::Variant<Glib::ustring>::create(profile.profileID));
                        profiles->append_item(entry);
                    }
                    section->append_submenu(label(item.title), profiles);
                    break;
                }
                // Profile entries are taken from a submenu item's own list above, so one standing
                // directly in a menu adds nothing.
                case Item::Kind::profile:
                    break;
                case Item::Kind::standard: {
                    std::string action;
                    if (item.standard == Standard::about) action = "app.menu-about";
                    else if (item.standard == Standard::quit) action = "app.menu-quit";
                    else if (item.standard == Standard::minimize) action = "window.minimize";
                    else if (item.standard == Standard::zoom) action = "window.toggle-maximized";
                    else if (auto* edit = editAction(item.standard)) action = std::string("app.") + edit->action;
                    auto entry = Gio::MenuItem::create(label(item.title), action);
                    // Text fields and web views answer the editing keys themselves;
                    // the menu only shows them.
                    if (editAction(item.standard) && item.keyEquivalent)
                        entry->set_attribute_value("accel",
                                                   Glib::Variant<Glib::ustring>::create(gtkAccelerator(*item.keyEquivalent)));
                    section->append_item(entry);
                    break;
                }
            }
        }
        // The last group has no separator after it and would be lost without this call.
        endSection();
        auto top = Gio::MenuItem::create(label(menu.title), submenu);
        // Names the action whose state GTK switches as this submenu opens and closes; that is what
        // runs the menu-shown handler in addActions.
        top->set_attribute_value("submenu-action", Glib::Variant<Glib::ustring>::create(std::string("app.") + kMenuShown));
        bar->append_item(top);
    }

    // Accelerators of the actions, for the menu's labels and for windows
    // without the shortcut controller.
    std::map<CommandID, std::vector<Glib::ustring>> accels;
    for (auto command : allCommands()) {
        // Creates an empty list even for a command without a shortcut. The loop below then clears
        // the accelerator that such a command may have had before the rebuild.
        accels[command];
        if (auto combo = MainMenuModel::keyEquivalent(command, settings.shortcutOverrides))
            if (auto accel = gtkAccelerator(*combo); !accel.empty()) accels[command].push_back(accel);
    }
    for (const auto& [command, list] : accels) application_.set_accels_for_action("app." + actionName(command), list);
    // Tags count from 0 and keys from 1: tag 0 gives "app.menu-select-tab(0)" on Ctrl+1, and tag 8
    // ends the row on Ctrl+9.
    for (int tag = 0; tag < 9; ++tag)
        application_.set_accels_for_action(std::string("app.") + kSelectTab + "(" + std::to_string(tag) + ")",
                                           {"<Primary>" + std::to_string(tag + 1)});
    application_.set_accels_for_action("app.menu-quit", {"<Primary>q"});
    application_.set_accels_for_action("window.minimize", {"<Primary>m"});

    // The fixed keys yield to a key equivalent on the same key.
    const auto menuBindings = keyBindings_;
    // Compares with a copy taken before any fixed key is added, so fixed keys yield to menu items
    // and not to each other. If a menu item uses F5, the fixed F5 for reload is left out, while
    // F11 is still added.
    for (auto [command, accelerator] : kFixedKeys) {
        auto parsed = parseAccelerator(accelerator);
        if (!parsed) continue;
        bool taken = false;
        for (const auto& binding : menuBindings)
            taken = taken || (binding.keyval == parsed->first && binding.modifiers == parsed->second);
        if (!taken) keyBindings_.push_back({parsed->first, parsed->second, command, 0});
    }

    menubar_ = bar;
    application_.set_menubar(menubar_);
    refresh();
}

void MainMenu::attachShortcuts(Gtk::Window& window) {
    auto controller = Gtk::EventControllerKey::create();
    // In the capture phase the window sees a key before the focused widget does, so a page or text
    // field cannot swallow a shortcut first.
    controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The window owns the controller; the handler holds it only while it runs.
    keyConnections_.push_back(controller->signal_key_pressed().connect(
        [this, raw = controller.get()](guint, guint, Gdk::ModifierType) { return handleKey(*raw); }, false));
    window.add_controller(controller);
}

// Returns whether the key was used up. The shortcut recorder comes first, then the bindings in
// order; false lets the key travel on to the focused widget.
bool MainMenu::handleKey(Gtk::EventControllerKey& controller) {
    auto event = controller.get_current_event();
    if (!event) return false;
    // The GDK functions below take a non-const event, though they are used here just to read it.
    auto* key = const_cast<GdkEvent*>(event->gobj());
    // While a shortcut is being recorded, every key press is the recorder's.
    if (offerToShortcutRecorder(gdk_key_event_get_keyval(key), gdk_event_get_modifier_state(key))) return true;
    // Of two items on the same key the first available one runs.
    for (const auto& binding : keyBindings_)
        if (gdk_key_event_matches(key, binding.keyval, binding.modifiers) == GDK_KEY_MATCH_EXACT &&
            runKeyBinding(binding))
            return true;
    return false;
}

bool MainMenu::runKeyBinding(const KeyBinding& binding) {
    if (binding.command) {
        // Asks the model directly instead of the action, whose enabled flag is as old as the last
        // refresh. A disabled command returns false, so handleKey goes on to the next binding on
        // the same key.
        if (!model_.commandState(*binding.command).enabled) return false;
        runCommand(*binding.command);
        return true;
    }
    if (!model_.isTabNumberEnabled()) return false;
    model_.selectTabByNumber(binding.tag);
    refresh();
    return true;
}

void MainMenu::runCommand(CommandID command) {
    model_.performCommand(command);
    // A command may change something that no observer here reports, so the states are read again
    // after it has run.
    refresh();
}

void MainMenu::forwardEdit(Standard standard) {
    const auto* edit = editAction(standard);
    if (!edit) return;
    GtkWidget* focus = editTarget_.get();
    editTarget_ = {};
    if (!focus || !gtk_widget_get_root(focus)) {
        // Used when no widget was noted, for instance because the action was activated without
        // opening a menu of the bar: the active window's current focus takes its place.
        auto* window = application_.get_active_window();
        focus = window ? gtk_window_get_focus(window->gobj()) : nullptr;
    }
    if (!focus) return;
    // Walks up from the focus, since the focused widget may sit inside a web view rather than be
    // one. The nearest web view gets the WebKit command and ends the search.
    for (GtkWidget* widget = focus; widget; widget = gtk_widget_get_parent(widget)) {
        if (WEBKIT_IS_WEB_VIEW(widget)) {
            webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(widget), edit->webCommand);
            return;
        }
    }
    // No web view encloses the focus. GTK looks for the action on the widget and then on its
    // ancestors; if none has it, nothing happens.
    gtk_widget_activate_action(focus, edit->gtkAction, nullptr);
}

void MainMenu::refresh() {
    for (const auto& [command, action] : commandActions_) {
        auto state = model_.commandState(command);
        action->set_enabled(state.enabled);
        // set_state writes the state directly and does not emit the change request that addActions
        // makes checkable actions ignore.
        if (MainMenuModel::isCheckable(command)) action->set_state(Glib::Variant<bool>::create(state.checked));
    }
    selectTabAction_->set_enabled(model_.isTabNumberEnabled());
}

void MainMenu::observeFrontWindow() {
    for (auto& connection : windowConnections_) connection.disconnect();
    windowConnections_.clear();
    auto window = host_.frontWindow();
    // front_ is locked before use in observeSelectedTab, so a window state that has gone away
    // simply counts as no window.
    front_ = window;
    if (window) {
        auto changed = [this](const auto&) { refresh(); };
        windowConnections_.push_back(window->tabs.observe(changed));
        // A new selection needs more than a refresh: the tab observers have to move to the new tab
        // first, or its loading and history changes would go unnoticed.
        windowConnections_.push_back(window->selectedTabID.observe([this](const auto&) {
            observeSelectedTab();
            refresh();
        }));
        windowConnections_.push_back(window->splitTabID.observe(changed));
        windowConnections_.push_back(window->workspaces.observe(changed));
        windowConnections_.push_back(window->activeWorkspaceID.observe(changed));
        windowConnections_.push_back(window->recentlyClosed.observe(changed));
        windowConnections_.push_back(window->sidebarVisible.observe(changed));
        windowConnections_.push_back(window->focusMode.observe(changed));
    }
    // Also runs without a front window, because it drops the connections to the previous window's
    // tab.
    observeSelectedTab();
}

void MainMenu::observeSelectedTab() {
    for (auto& connection : tabConnections_) connection.disconnect();
    tabConnections_.clear();
    auto window = front_.lock();
    auto tab = window ? window->selectedTab() : nullptr;
    if (!tab) return;
    // These are the tab values whose change triggers a refresh. A command state that depends on
    // another tab property needs its observer added here, or its menu item stays outdated until
    // the next refresh.
    auto changed = [this](const auto&) { refresh(); };
    tabConnections_.push_back(tab->url.observe(changed));
    tabConnections_.push_back(tab->isLoading.observe(changed));
    tabConnections_.push_back(tab->canGoBack.observe(changed));
    tabConnections_.push_back(tab->canGoForward.observe(changed));
    tabConnections_.push_back(tab->hovered.observe(changed));
    tabConnections_.push_back(tab->isPinned.observe(changed));
    tabConnections_.push_back(tab->readerArticle.observe(changed));
}

}  // namespace quarn
