/*
 * Checks how a key press becomes a key combination, how a recorder captures one for a command, and
 * how the result is written into the overrides map. In the recorder tests, toggleRecording starts
 * listening, handleKey answers at once whether the press is consumed, and the effect of Escape or
 * an accepted press shows after scheduler.runPending. Assertions placed before runPending
 * therefore pin what the handler must leave untouched, and those after it pin the outcome. The
 * override tests need no scheduler and work on a local map.
 */
#include "support/ManualScheduler.hpp"
#include "windows/KeyPress.hpp"
#include "windows/ShortcutRecorder.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quarn {
namespace {

// The command flag, which the case labels call Ctrl, is on by default, so a call with text alone
// gives a press the recorder can accept. Option is Alt in those labels and control is Super.
KeyPress character(std::string text, bool command = true, bool shift = false, bool option = false,
                   bool control = false) {
    KeyPress press;
    press.characters = std::move(text);
    press.command = command;
    press.shift = shift;
    press.option = option;
    press.control = control;
    return press;
}

// Leaves characters at its default, so the conversion has to work from the special key's name
// alone.
KeyPress special(std::string name, bool command = true) {
    KeyPress press;
    press.specialKey = std::move(name);
    press.command = command;
    return press;
}

// Takes its flags in the same order as character(), so a press and its expected result can be
// compared argument by argument. The key is not normalized here: write it as the conversion
// returns it, in lower case.
KeyCombo combo(std::string key, bool command = true, bool shift = false, bool option = false, bool control = false) {
    return KeyCombo{std::move(key), command, shift, option, control};
}

// Letters are folded to lower case while shift stays a flag: "T" with shift gives key "t" plus
// shift, whereas "!" has no lower case and stays as it is. No modifier is required at this level,
// as the "Right" row shows; that demand is made by the recorder.
TEST(KeyComboFrom, ConvertsKeysAndRefusesWhatIsNoSingleKey) {
    struct Case {
        const char* what;
        KeyPress press;
        std::optional<KeyCombo> expected;
    };
    KeyPress ctrlShiftT = character("T", true, true);
    KeyPress everyModifier = character("k", true, true, true, true);
    KeyPress noCharacter = character("");
    KeyPress twoCharacters = character("ab");
    KeyPress combining = character("e\u0301");  // one user-perceived character, two code points
    KeyPress unknownSpecial = special("home");
    // A capital outside ASCII: U+00C9 must come back as U+00E9, so folding only A to Z would fail
    // this row.
    KeyPress accented = character("\u00c9");
    const Case cases[] = {
        {"Ctrl+Shift+T", ctrlShiftT, combo("t", true, true)},
        {"all four modifiers", everyModifier, combo("k", true, true, true, true)},
        {"Ctrl+Left", special("left"), combo("left")},
        {"Right", special("right", false), combo("right", false)},
        {"Up", special("up"), combo("up")},
        {"Down", special("down"), combo("down")},
        {"Return", special("return"), combo("return")},
        {"Tab", special("tab"), combo("tab")},
        {"BackSpace", special("delete"), combo("delete")},
        {"space", special("space"), combo("space")},
        {"Ctrl+Shift+1", character("!", true, true), combo("!", true, true)},
        {"upper-case accented letter", accented, combo("\u00e9")},
        {"combining sequence", combining, combo("e\u0301")},
        {"no character (F5)", noCharacter, std::nullopt},
        {"two characters", twoCharacters, std::nullopt},
        {"special key outside the table", unknownSpecial, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(keyComboFrom(c.press), c.expected) << c.what;
}

// Members are declared in a deliberate order: scheduler comes first because the recorder is built
// with it, and recorder comes last so that it is destroyed before the members its callbacks write
// to.
class ShortcutRecorderTest : public ::testing::Test {
public:
    ShortcutRecorderTest()
        : recorder(scheduler, {.store = [this](CommandID command, const KeyCombo& combo) {
                                   stored.emplace_back(command, combo);
                                   // The store writes the settings while the recorder still records.
                                   recordingWhileStoring = recorder.recording();
                               },
                               .bell = [this] { ++bells; }}) {}

    test::ManualScheduler scheduler;
    std::vector<std::pair<CommandID, KeyCombo>> stored;
    // What recording() returned during the latest store call. It tells a recording that ends after
    // the store from one that ends before it, which the final state alone cannot show.
    std::optional<CommandID> recordingWhileStoring;
    int bells = 0;
    ShortcutRecorder recorder;
};

TEST_F(ShortcutRecorderTest, IdleConsumesNothingAndClicksStartSwitchAndStop) {
    EXPECT_FALSE(recorder.handleKey(character("t"))) << "idle: the key goes on";
    EXPECT_EQ(ShortcutRecorder::recordingNow(), nullptr);

    recorder.toggleRecording(CommandID::newTab);
    EXPECT_EQ(recorder.recording(), CommandID::newTab);
    EXPECT_EQ(ShortcutRecorder::recordingNow(), &recorder);

    recorder.toggleRecording(CommandID::closeTab);
    EXPECT_EQ(recorder.recording(), CommandID::closeTab) << "another button switches the recording";

    recorder.toggleRecording(CommandID::closeTab);
    EXPECT_EQ(recorder.recording(), std::nullopt) << "the same button again stops it";
    EXPECT_EQ(ShortcutRecorder::recordingNow(), nullptr);
    EXPECT_FALSE(recorder.handleKey(character("t")));
    // Neither the clicks nor the unconsumed keys may leave a task behind.
    EXPECT_EQ(scheduler.runPending(), 0u);
    EXPECT_TRUE(stored.empty());
}

TEST_F(ShortcutRecorderTest, EscapeCancelsSilentlyFromATask) {
    recorder.toggleRecording(CommandID::newTab);
    KeyPress escape;
    escape.isEscape = true;
    EXPECT_TRUE(recorder.handleKey(escape));
    EXPECT_EQ(recorder.recording(), CommandID::newTab) << "the handler changes nothing itself";
    scheduler.runPending();
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(bells, 0);
}

// Shift or Alt alone does not qualify a press, and the last two rows have command set but no
// single key. The bell rings inside handleKey, so it is counted before any task runs.
TEST_F(ShortcutRecorderTest, RefusedPressesRingAndKeepRecording) {
    recorder.toggleRecording(CommandID::newTab);
    struct Case {
        const char* what;
        KeyPress press;
    };
    const Case cases[] = {
        {"Alt+A", character("a", false, false, true)},
        {"Shift+A", character("A", false, true)},
        {"plain a", character("a", false)},
        {"Ctrl+F5 (no character)", character("")},
        {"Ctrl with two characters", character("ab")},
    };
    for (const auto& c : cases) {
        const int before = bells;
        EXPECT_TRUE(recorder.handleKey(c.press)) << c.what << " is consumed";
        EXPECT_EQ(bells, before + 1) << c.what;
    }
    // Running the queue shows that no refused press scheduled a store or a stop.
    scheduler.runPending();
    EXPECT_EQ(recorder.recording(), CommandID::newTab);
    EXPECT_TRUE(stored.empty());
}

// The modifier check has to come before the refusal: this press has command set but no character,
// and would otherwise ring like the "Ctrl+F5" row.
TEST_F(ShortcutRecorderTest, ABareModifierIsConsumedWithoutABell) {
    recorder.toggleRecording(CommandID::newTab);
    KeyPress controlKey;
    controlKey.isModifier = true;
    controlKey.command = true;
    EXPECT_TRUE(recorder.handleKey(controlKey));
    EXPECT_EQ(bells, 0);
    scheduler.runPending();
    EXPECT_EQ(recorder.recording(), CommandID::newTab);
}

TEST_F(ShortcutRecorderTest, CombinationsThePlatformCannotBindAreRefused) {
    // The callbacks write to the fixture's stored and bells, while the fixture's own recorder
    // stays idle.
    ShortcutRecorder picky(scheduler, {.store = [this](CommandID c, const KeyCombo& k) { stored.emplace_back(c, k); },
                                       .bell = [this] { ++bells; },
                                       .canBind = [](const KeyCombo& k) { return k.key != "\u00a7"; }});
    picky.toggleRecording(CommandID::newTab);
    EXPECT_TRUE(picky.handleKey(character("\u00a7")));
    EXPECT_EQ(bells, 1);
    // The refusal left the recording on, so this press is accepted without another toggle.
    EXPECT_TRUE(picky.handleKey(character("k")));
    scheduler.runPending();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].second, combo("k"));
}

TEST_F(ShortcutRecorderTest, AnAcceptedPressIsStoredFromATaskThenRecordingEnds) {
    recorder.toggleRecording(CommandID::newTab);
    EXPECT_TRUE(recorder.handleKey(character("T", true, true)));
    EXPECT_TRUE(stored.empty()) << "nothing is stored inside the handler";
    scheduler.runPending();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], std::make_pair(CommandID::newTab, combo("t", true, true)));
    // The store ran while newTab was still being recorded; the next line shows that the recording
    // ended afterwards.
    EXPECT_EQ(recordingWhileStoring, CommandID::newTab);
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_EQ(ShortcutRecorder::recordingNow(), nullptr);

    // Super (control) alone suffices too.
    recorder.toggleRecording(CommandID::closeTab);
    EXPECT_TRUE(recorder.handleKey(character("k", false, false, false, true)));
    scheduler.runPending();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].second, combo("k", false, false, false, true));
}

// Recording lasts until the queued work runs, so "k" still falls within the recording that took
// "j". Both are stored in the order pressed, and "l" comes too late to be consumed.
TEST_F(ShortcutRecorderTest, ASecondAcceptedPressBeforeTheStoreRunsIsStoredToo) {
    recorder.toggleRecording(CommandID::newTab);
    EXPECT_TRUE(recorder.handleKey(character("j")));
    EXPECT_TRUE(recorder.handleKey(character("k")));
    scheduler.runPending();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].second, combo("j"));
    EXPECT_EQ(stored[1].second, combo("k")) << "the last press wins";
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_FALSE(recorder.handleKey(character("l")));
}

TEST_F(ShortcutRecorderTest, OneRecorderListensAtATimeAndAGoneRecorderRunsNothing) {
    {
        ShortcutRecorder other(scheduler, {.store = [this](CommandID c, const KeyCombo& k) { stored.emplace_back(c, k); }});
        other.toggleRecording(CommandID::closeTab);
        recorder.toggleRecording(CommandID::newTab);
        EXPECT_EQ(other.recording(), std::nullopt) << "the newer recording ends the older one";
        EXPECT_EQ(ShortcutRecorder::recordingNow(), &recorder);

        recorder.stopRecording();
        // The newer recording already ended this one, so the same command starts it again instead
        // of toggling it off.
        other.toggleRecording(CommandID::closeTab);
        // The store is now pending, and the closing brace destroys the recorder before the
        // scheduler gets to run it.
        EXPECT_TRUE(other.handleKey(character("u")));
    }
    EXPECT_EQ(ShortcutRecorder::recordingNow(), nullptr) << "a recorder that goes stops listening";
    scheduler.runPending();
    EXPECT_TRUE(stored.empty()) << "the store of a gone recorder does not run";
}

// An override has three states: no entry means the default applies, an empty KeyCombo means the
// command has no shortcut, and any other value replaces the default.
TEST(ShortcutOverridesWriters, StoreRemoveRestore) {
    ShortcutOverrides overrides;
    // The default again: no copy of it is kept.
    overrides["newTab"] = combo("y");
    storeRecordedShortcut(overrides, CommandID::newTab, combo("t"));
    EXPECT_FALSE(overrides.contains("newTab"));
    // The default with one flag more is another combination.
    storeRecordedShortcut(overrides, CommandID::newTab, combo("t", true, false, true));
    EXPECT_EQ(overrides.at("newTab"), combo("t", true, false, true));
    // A command without a default keeps whatever is recorded.
    storeRecordedShortcut(overrides, CommandID::pinTab, combo("p", true, true));
    EXPECT_EQ(overrides.at("pinTab"), combo("p", true, true));
    EXPECT_EQ(effectiveShortcut(CommandID::pinTab, overrides), combo("p", true, true));

    // The empty entry must stay in the map, since erasing it would bring back the default Ctrl+W.
    removeShortcut(overrides, CommandID::closeTab);
    EXPECT_EQ(overrides.at("closeTab"), KeyCombo{});
    EXPECT_EQ(effectiveShortcut(CommandID::closeTab, overrides), std::nullopt);
    EXPECT_EQ(KeyCombo{}.toJson(), json::parse(R"({"key":"","command":false,"shift":false,"option":false,"control":false})"));

    restoreDefaultShortcut(overrides, CommandID::closeTab);
    EXPECT_FALSE(overrides.contains("closeTab"));
    EXPECT_EQ(effectiveShortcut(CommandID::closeTab, overrides), combo("w"));
    restoreDefaultShortcut(overrides, CommandID::closeTab);  // nothing to remove
    // The entries for newTab and pinTab remain.
    EXPECT_EQ(overrides.size(), 2u);

    restoreAllShortcuts(overrides);
    EXPECT_TRUE(overrides.empty());
}

// Conflicts are found among effective shortcuts: newTab has no entry here and still collides
// through its default.
TEST(ShortcutOverridesWriters, ConflictsFollowTheWriters) {
    ShortcutOverrides overrides;
    // pinTab on newTab's Ctrl+T: both are marked.
    storeRecordedShortcut(overrides, CommandID::pinTab, combo("t"));
    auto conflicts = shortcutConflicts(overrides);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts.at(combo("t")), (std::vector<CommandID>{CommandID::newTab, CommandID::pinTab}));
    removeShortcut(overrides, CommandID::newTab);
    EXPECT_TRUE(shortcutConflicts(overrides).empty()) << "a command without a shortcut takes no part";
    restoreDefaultShortcut(overrides, CommandID::newTab);
    // With newTab back on Ctrl+T, pinTab has to give it up as well; having no default, it then has
    // no shortcut to collide with.
    restoreDefaultShortcut(overrides, CommandID::pinTab);
    EXPECT_TRUE(shortcutConflicts(overrides).empty());
}

}  // namespace
}  // namespace quarn
