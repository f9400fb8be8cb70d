#pragma once

#include "base/Property.hpp"
#include "windows/CommandID.hpp"
#include "windows/KeyPress.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace quarn {

class Scheduler;

// Records a new key combination for one command at a time. While it records,
// it is the process's key monitor: every key press of every window is offered
// to it first (recordingNow()) and goes no further. Escape cancels; a press it
// cannot use rings the bell and recording goes on; an accepted press is
// stored from a main-thread task, after which recording ends. Main thread only.
class ShortcutRecorder {
public:
    struct Hooks {
        // Stores the recorded combination for the command.
        std::function<void(CommandID, const KeyCombo&)> store;
        // Tells the user that a key press was refused.
        std::function<void()> bell;
        // Whether the platform can bind and show the combination; none: all can.
        std::function<bool(const KeyCombo&)> canBind = nullptr;
    };

    ShortcutRecorder(Scheduler& scheduler, Hooks hooks);
    ~ShortcutRecorder();
    ShortcutRecorder(const ShortcutRecorder&) = delete;
    ShortcutRecorder& operator=(const ShortcutRecorder&) = delete;

    // The command being recorded, or nothing.
    Property<std::optional<CommandID>> recording;

    // Starts recording the command; for the command being recorded, stops.
    // Another command being recorded is dropped first.
    void toggleRecording(CommandID command);
    // Ends any recording; nothing is stored.
    void stopRecording();

    // The key monitor: consumes every press while recording (true), none
    // otherwise (false). Never changes the recording itself: the cancel or the
    // store runs in a task on the main thread.
    bool handleKey(const KeyPress& press);

    // The recorder now recording, or null: the one that key presses go to.
    static ShortcutRecorder* recordingNow();

private:
    Scheduler& scheduler_;
    Hooks hooks_;
    std::shared_ptr<ShortcutRecorder*> alive_;
};

// The writers of the overrides, on the user's copy of the settings.
// Stores a recorded combination; one equal to the command's default removes
// the override, so the command follows its default again.
void storeRecordedShortcut(ShortcutOverrides& overrides, CommandID command, const KeyCombo& combo);
// The command follows its default again.
void restoreDefaultShortcut(ShortcutOverrides& overrides, CommandID command);
// The command gets no shortcut: an empty key with no modifiers.
void removeShortcut(ShortcutOverrides& overrides, CommandID command);
// Every command follows its default.
void restoreAllShortcuts(ShortcutOverrides& overrides);

}  // namespace quarn
