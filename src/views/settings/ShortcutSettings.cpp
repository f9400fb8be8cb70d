/*
 * Lists the commands with their keys and keeps the rows in step with the stored shortcut
 * overrides. Clicks do not edit the rows directly: a recorded key, a removal or a restore changes
 * the overrides through the binding, and refresh() then redraws the rows from the settings. While
 * the section is mapped, a key controller on its window offers presses to the recorder. Unmapping
 * and destruction both stop the recording first and then take that controller off the window.
 */
#include "views/settings/ShortcutSettings.hpp"

#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "platform/gtk/Accelerators.hpp"
#include "platform/gtk/ShortcutKeys.hpp"

#include <gtkmm/window.h>

namespace quarn {

namespace {

constexpr int kShortcutButtonWidth = 90;

}  // namespace

ShortcutSettings::ShortcutSettings(AppEnvironment& environment) : SettingsSectionView(environment) {
    // The hooks capture this view, which holds because the view owns the recorder. It is made
    // before the rest since the constructor observes its recording state further down.
    recorder_ = std::make_unique<ShortcutRecorder>(
        environment.scheduler(),
        ShortcutRecorder::Hooks{
            .store = [this](CommandID command, const KeyCombo& combo) {
                // The edit borrows the command and the combination by reference, so it has to run
                // before this hook returns.
                writeOverrides([&](ShortcutOverrides& o) { storeRecordedShortcut(o, command, combo); });
            },
            .bell =
                [this] {
                    error_bell();
                    signalBell.emit();
                },
            // Only keys that the menus can bind and show.
            .canBind = [](const KeyCombo& combo) { return !gtkAccelerator(combo).empty(); },
        });

    auto& top = addGroup("");
    top.addNote(tr("Click a shortcut, then press the new key combination. It must include Ctrl or Super. Press "
                   "Escape to cancel. Changes apply immediately to the menus."));
    auto& warning = top.addWarning(tr("Some commands share the same shortcut; only the first one in the menus will "
                                      "respond."));
    warning.set_name("settings-shortcut-conflicts");
    warning_ = warning.get_parent();  // the whole row comes and goes
    restoreAll_ = &top.addButton(tr("Restore Default Shortcuts"), false, "settings-restore-shortcuts");
    restoreAll_->signal_clicked().connect([this] { writeOverrides(restoreAllShortcuts); });

    // The full command list is walked once per category, so commands keep their order from
    // allCommands() inside a group.
    for (const auto& category : enumCases(CommandCategory{})) {
        SettingsGroup* group = nullptr;
        for (auto command : allCommands()) {
            if (quarn::category(command) != category.value) continue;
            if (!group) group = &addGroup(title(category.value));  // a category without commands gets no group
            addCommandRow(*group, command);
        }
    }

    // Starting or ending a recording changes no setting, so it needs its own route to refresh().
    // The explicit this-> is required: the constructor's parameter hides the method of the same
    // name.
    recorder_->recording.observe([this](const auto&) { refresh(this->environment().settings()); });
    binding().follow([this](const AppSettings& settings) { refresh(settings); });

    // Leaving the section (another section, the window closing) ends a recording.
    signal_map().connect([this] { watchWindowKeys(); });
    signal_unmap().connect([this] {
        recorder_->stopRecording();
        unwatchWindowKeys();
    });
}

// Repeats the unmap steps, since destruction need not follow an unmap. Done here, while the rows
// still exist, because a change of the recording state leads to refresh(), which walks them.
ShortcutSettings::~ShortcutSettings() {
    recorder_->stopRecording();
    unwatchWindowKeys();
}

// Builds the widgets of one row and keeps pointers to them in rows_. The key text is left empty
// and the action button hidden; refresh() fills in both.
void ShortcutSettings::addCommandRow(SettingsGroup& group, CommandID command) {
    const std::string raw(rawValue(command));
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto& label = *Gtk::make_managed<Gtk::Label>(title(command));
    label.set_xalign(0);
    label.set_hexpand(true);
    label.set_valign(Gtk::Align::CENTER);
    box.append(label);

    auto& shortcut = *Gtk::make_managed<Gtk::Button>();
    auto& text = *Gtk::make_managed<Gtk::Label>();
    VeruText::setFont(text, {.family = VeruText::Family::rounded});
    shortcut.set_child(text);
    // A minimum width, so short keys still give buttons of equal size; -1 leaves the height
    // natural.
    shortcut.set_size_request(kShortcutButtonWidth, -1);
    shortcut.set_valign(Gtk::Align::CENTER);
    shortcut.set_name("settings-shortcut-" + raw);
    shortcut.signal_clicked().connect([this, command] { recorder_->toggleRecording(command); });
    box.append(shortcut);

    // One small button, restoring the default or removing the shortcut; few
    // widgets per row keep the 74 rows quick to show.
    auto& action = *Gtk::make_managed<Gtk::Button>();
    auto& actionSymbol = *Gtk::make_managed<VeruSymbolView>("xmark.circle", 12);
    action.set_child(actionSymbol);
    action.add_css_class("flat");
    action.add_css_class("circular");
    action.set_valign(Gtk::Align::CENTER);
    action.set_visible(false);
    // The choice is made from the overrides at the time of the click, not from the icon. A command
    // on its default key has no entry, so the first click removes the key; that removal is itself
    // an override, so the next click restores the default.
    action.signal_clicked().connect([this, command] {
        writeOverrides([&](ShortcutOverrides& o) {
            if (o.contains(std::string(rawValue(command))))
                restoreDefaultShortcut(o, command);
            else
                removeShortcut(o, command);
        });
    });
    box.append(action);

    group.addRow(box);
    rows_[command] = {&box, &label, &shortcut, nullptr, &action, &actionSymbol};
}

// The triangle is created on the first conflict and afterwards only shown or hidden, so a row that
// never conflicts carries no extra widget.
void ShortcutSettings::showConflict(CommandID command, Row& row, bool shared) {
    if (!shared && !row.conflict) return;
    if (!row.conflict) {
        row.conflict = Gtk::make_managed<VeruSymbolView>("exclamationmark.triangle", 13);
        row.conflict->setColor(Veru::orange);
        row.conflict->set_tooltip_text(tr("Shared with another command"));
        row.conflict->set_valign(Gtk::Align::CENTER);
        row.conflict->set_name("settings-shortcut-conflict-" + std::string(rawValue(command)));
        row.box->insert_child_after(*row.conflict, *row.title);
    }
    row.conflict->set_visible(shared);
}

// Shows the button when there is something to undo or remove. An override wins over a plain key,
// so a command whose key was removed still offers the restore.
void ShortcutSettings::showAction(CommandID command, Row& row, bool overridden, bool hasShortcut) {
    row.action->set_visible(overridden || hasShortcut);
    if (!overridden && !hasShortcut) return;
    const std::string raw(rawValue(command));
    const std::string name = (overridden ? "settings-shortcut-restore-" : "settings-shortcut-remove-") + raw;
    // The widget name doubles as the record of what the button currently offers. If it matches,
    // the tooltip, accessible label and symbol were set along with it and need no update. A new
    // button has neither name, so its first showing falls through.
    if (std::string(row.action->get_name()) == name) return;
    const std::string tooltip = overridden ? tr("Restore default") : tr("Remove shortcut");
    row.action->set_name(name);
    row.action->set_tooltip_text(tooltip);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row.action->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tooltip.c_str(),
                                   -1);
    row.actionSymbol->setSymbol(overridden ? "arrow.uturn.backward" : "xmark.circle");
}

// Recomputes every row from the given settings and the recorder's state, so it can be called at
// any time and in any order with other changes.
void ShortcutSettings::refresh(const AppSettings& settings) {
    const auto& overrides = settings.shortcutOverrides;
    const auto conflicts = shortcutConflicts(overrides);
    warning_->set_visible(!conflicts.empty());
    restoreAll_->set_sensitive(!overrides.empty());
    const auto recording = recorder_->recording();
    for (auto& [command, row] : rows_) {
        const auto combo = effectiveShortcut(command, overrides);
        std::string shown = combo ? acceleratorLabel(*combo) : std::string();
        // Covers both a command without a key and a key for which no label can be made.
        if (shown.empty()) shown = tr("None");
        // The cast relies on addCommandRow() having made a label the button's child.
        auto* text = static_cast<Gtk::Label*>(row.shortcut->get_child());
        const std::string wanted = recording == command ? tr("Press keys…") : shown;
        if (std::string(text->get_text()) != wanted) text->set_text(wanted);
        // The accessible label keeps naming the stored key even while the visible text asks for a
        // new one.
        const std::string accessible = trFormat("Shortcut for %s: %s", {title(command), shown});
        gtk_accessible_update_property(GTK_ACCESSIBLE(row.shortcut->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       accessible.c_str(), -1);
        // If two commands both answer Ctrl+K, that combination is in the conflict set and both
        // rows get the triangle. A row without a key cannot conflict.
        showConflict(command, row, combo && conflicts.contains(*combo));
        showAction(command, row, overrides.contains(std::string(rawValue(command))), combo.has_value());
    }
}

void ShortcutSettings::writeOverrides(const std::function<void(ShortcutOverrides&)>& change) {
    binding().write([&](AppSettings& settings) { change(settings.shortcutOverrides); });
}

// The window is looked up on mapping because the view has no root until it is placed in one. If
// the window is unchanged, the existing controller stays, so a press is not offered twice.
void ShortcutSettings::watchWindowKeys() {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window || window == watchedWindow_) return;
    unwatchWindowKeys();
    windowKeys_ = Gtk::EventControllerKey::create();
    // The capture phase runs from the window down, so the recorder sees a press before the focused
    // widget does. A true result stops the press there.
    windowKeys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    windowKeys_->signal_key_pressed().connect(
        [](guint keyval, guint, Gdk::ModifierType state) {
            return offerToShortcutRecorder(keyval, static_cast<GdkModifierType>(state));
        },
        false);
    window->add_controller(windowKeys_);
    watchedWindow_ = window;
}

// Removal needs both the window and the controller, so they are cleared afterwards. A second call
// finds them null and does nothing.
void ShortcutSettings::unwatchWindowKeys() {
    if (watchedWindow_ && windowKeys_) watchedWindow_->remove_controller(windowKeys_);
    watchedWindow_ = nullptr;
    windowKeys_.reset();
}

}  // namespace quarn
