#include "windows/ShortcutRecorder.hpp"

#include "base/Scheduler.hpp"

namespace quarn {

namespace {

ShortcutRecorder* gRecording = nullptr;

}  // namespace

ShortcutRecorder::ShortcutRecorder(Scheduler& scheduler, Hooks hooks)
    : scheduler_(scheduler), hooks_(std::move(hooks)), alive_(std::make_shared<ShortcutRecorder*>(this)) {}

ShortcutRecorder::~ShortcutRecorder() {
    if (gRecording == this) gRecording = nullptr;
}

ShortcutRecorder* ShortcutRecorder::recordingNow() {
    return gRecording;
}

void ShortcutRecorder::toggleRecording(CommandID command) {
    const auto previous = recording();
    stopRecording();
    if (previous == command) return;  // a second click on the same button cancels
    // Only one recorder listens at a time, as with one key monitor.
    if (gRecording) gRecording->stopRecording();
    gRecording = this;
    recording = command;
}

void ShortcutRecorder::stopRecording() {
    if (gRecording == this) gRecording = nullptr;
    recording = std::nullopt;
}

bool ShortcutRecorder::handleKey(const KeyPress& press) {
    const auto command = recording();
    if (!command) return false;
    std::weak_ptr<ShortcutRecorder*> weak = alive_;
    if (press.isEscape) {
        scheduler_.post([weak] {
            if (auto self = weak.lock()) (*self)->stopRecording();
        });
        return true;
    }
    // A modifier pressed on its way to a combination is no refusal.
    if (press.isModifier) return true;
    auto combo = keyComboFrom(press);
    // Shift and Alt alone never suffice: a shortcut needs Ctrl or Super.
    if (!combo || combo->key.empty() || (!combo->command && !combo->control) ||
        (hooks_.canBind && !hooks_.canBind(*combo))) {
        if (hooks_.bell) hooks_.bell();
        return true;
    }
    // Presses that arrive before this task runs are handled here again; each
    // accepted one schedules a store of its own.
    scheduler_.post([weak, command = *command, combo = *combo] {
        auto self = weak.lock();
        if (!self) return;
        if ((*self)->hooks_.store) (*self)->hooks_.store(command, combo);
        (*self)->stopRecording();
    });
    return true;
}

void storeRecordedShortcut(ShortcutOverrides& overrides, CommandID command, const KeyCombo& combo) {
    const std::string raw(rawValue(command));
    if (defaultShortcut(command) == combo)
        overrides.erase(raw);
    else
        overrides[raw] = combo;
}

void restoreDefaultShortcut(ShortcutOverrides& overrides, CommandID command) {
    overrides.erase(std::string(rawValue(command)));
}

void removeShortcut(ShortcutOverrides& overrides, CommandID command) {
    overrides[std::string(rawValue(command))] = KeyCombo{};
}

void restoreAllShortcuts(ShortcutOverrides& overrides) {
    overrides.clear();
}

}  // namespace quarn
