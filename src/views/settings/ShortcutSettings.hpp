#pragma once

#include "views/settings/SettingsSectionView.hpp"
#include "windows/CommandID.hpp"
#include "windows/ShortcutRecorder.hpp"

#include <gtkmm/eventcontrollerkey.h>

#include <map>
#include <memory>

namespace quarn {

class VeruSymbolView;

// The Keyboard section: every window command by category with the keys it
// answers, recording new keys, removing a shortcut and restoring defaults.
// Changes go to the settings' shortcut overrides, which the menus follow.
class ShortcutSettings : public SettingsSectionView {
public:
    explicit ShortcutSettings(AppEnvironment& environment);
    ~ShortcutSettings() override;

    ShortcutRecorder& recorder() { return *recorder_; }
    // Emitted each time a key press is refused (the error bell rings).
    sigc::signal<void()> signalBell;

private:
    struct Row {
        Gtk::Box* box;
        Gtk::Label* title;
        Gtk::Button* shortcut;
        VeruSymbolView* conflict;  // made when first needed
        // "Restore default" or "Remove shortcut", named after what it does now.
        Gtk::Button* action;
        VeruSymbolView* actionSymbol;
    };

    void addCommandRow(SettingsGroup& group, CommandID command);
    void showConflict(CommandID command, Row& row, bool shared);
    void showAction(CommandID command, Row& row, bool overridden, bool hasShortcut);
    void refresh(const AppSettings& settings);
    void writeOverrides(const std::function<void(ShortcutOverrides&)>& change);
    // The window this section is shown in sends its key presses to the recorder first.
    void watchWindowKeys();
    void unwatchWindowKeys();

    std::unique_ptr<ShortcutRecorder> recorder_;
    std::map<CommandID, Row> rows_;
    Gtk::Widget* warning_;
    Gtk::Button* restoreAll_;
    Glib::RefPtr<Gtk::EventControllerKey> windowKeys_;
    Gtk::Window* watchedWindow_ = nullptr;
};

}  // namespace quarn
