/*
 * Checks how a download's state, risk, byte counts and file on disk turn into the parts of its
 * row: status line, symbol, buttons, menu and progress bar. Most tests are tables that pass the
 * file's existence in as a flag, so they need no disk. The last one goes through make(), which
 * looks for the file itself and puts the parts together. The fixture switches ICU's default locale
 * to English for each test and restores it afterwards.
 */
#include "windows/presenters/DownloadRowContent.hpp"

#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cmath>
#include <limits>

namespace quarn {
namespace {

using State = DownloadItem::State;
using Tint = DownloadRowContent::Tint;
using Action = DownloadRowContent::Action;

// Byte counts follow the locale; the expectations are English.
class DownloadRowContentTest : public ::testing::Test {
protected:
    // ICU functions return without doing anything if the status passed in already holds an error,
    // so it has to start as U_ZERO_ERROR.
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    // The default locale belongs to the whole process, so leaving it changed would affect later
    // tests in the same program.
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

    // Makes a fresh download with a random id and a fixed file name. Byte counts, resume data and
    // destination keep their defaults, and tests that depend on them set them afterwards.
    static std::shared_ptr<DownloadItem> item(State state, std::string host = "files.example",
                                              DownloadRisk risk = DownloadRisk::normal) {
        auto item = std::make_shared<DownloadItem>(Uuid::random(), std::move(host), false,
                                                   std::chrono::system_clock::now());
        item->filename = "report.pdf";
        item->state = std::move(state);
        item->risk = risk;
        return item;
    }

private:
    // Initialised when the fixture is constructed, which googletest does before SetUp, so it holds
    // the locale from before the switch.
    icu::Locale previous_ = icu::Locale::getDefault();
};

// The host follows a dot after the text, and an empty host leaves out the dot as well. A failure
// shows only its message, even when a host is known.
TEST_F(DownloadRowContentTest, StatusLineForEveryStateSizeAndHost) {
    struct Case {
        const char* name;
        State state;
        std::string host;
        DownloadRisk risk = DownloadRisk::normal;
        int64_t received = 0;
        // -1 stands for an unknown total, and 0 is treated the same way. The line then gives the
        // received amount alone, without "of".
        int64_t expected = -1;
        bool resumeData = false;
        bool fileExists = true;
        std::string status;
    };
    // Sizes use steps of 1000 and one decimal from kB upwards: 1,500,000 bytes are "1.5 MB", and
    // 999,999 round up to "1.0 MB". A missing file takes precedence over the warning for
    // executables, as there is nothing left to open. Archives get the same text as normal files.
    const Case cases[] = {
        {"running, size known", State::inProgress(), "files.example", {}, 1'500'000, 12'300'000, false, false,
         "1.5 MB of 12.3 MB \u00B7 files.example"},
        {"running, size unknown", State::inProgress(), "files.example", {}, 532, -1, false, false,
         "532 bytes \u00B7 files.example"},
        {"running, expected 0 counts as unknown", State::inProgress(), "", {}, 1, 0, false, false, "1 byte"},
        {"running, negative counts as 0", State::inProgress(), "", {}, -5, 2'000, false, false, "0 bytes of 2.0 kB"},
        {"running, no host", State::inProgress(), "", {}, 999'999, 5'000'000'000, false, false, "1.0 MB of 5.0 GB"},
        {"paused with resume data", State::paused(), "files.example", {}, 0, -1, true, false,
         "Paused \u00B7 files.example"},
        {"paused, no resume data yet", State::paused(), "files.example", {}, 0, -1, false, false,
         "Pausing… \u00B7 files.example"},
        {"paused, no host", State::paused(), "", {}, 0, -1, false, false, "Pausing…"},
        {"finished", State::finished(), "files.example", DownloadRisk::normal, 0, -1, false, true,
         "Complete \u00B7 files.example"},
        {"finished archive", State::finished(), "", DownloadRisk::archive, 0, -1, false, true, "Complete"},
        {"finished executable", State::finished(), "files.example", DownloadRisk::executable, 0, -1, false, true,
         "Can run code — open with care \u00B7 files.example"},
        {"finished, file gone", State::finished(), "files.example", DownloadRisk::normal, 0, -1, false, false,
         "File moved or deleted \u00B7 files.example"},
        {"finished executable, file gone", State::finished(), "", DownloadRisk::executable, 0, -1, false, false,
         "File moved or deleted"},
        {"cancelled", State::cancelled(), "files.example", {}, 0, -1, false, false, "Cancelled \u00B7 files.example"},
        {"failed shows its message alone", State::failed("This server does not support resuming."), "files.example",
         {}, 0, -1, false, false, "This server does not support resuming."},
    };
    for (const auto& c : cases) {
        auto download = item(c.state, c.host, c.risk);
        download->bytesReceived = c.received;
        download->bytesExpected = c.expected;
        // Resume data is what separates "Paused" from "Pausing…": the state is already paused
        // while the data is still missing.
        if (c.resumeData) download->resumeData = "resume";
        EXPECT_EQ(DownloadRowContent::statusLine(*download, c.fileExists), c.status) << c.name;
    }
}

// The risk changes the symbol only once a download is finished. A running or failed executable
// gets the plain symbol of its state, and a finished archive looks like a normal file. Orange
// marks both the finished executable and the failure.
TEST_F(DownloadRowContentTest, SymbolAndTintByStateAndRisk) {
    struct Case {
        State state;
        DownloadRisk risk;
        const char* symbol;
        Tint tint;
    };
    const Case cases[] = {
        {State::inProgress(), DownloadRisk::executable, "arrow.down.doc", Tint::secondary},
        {State::paused(), DownloadRisk::normal, "pause.circle", Tint::secondary},
        {State::finished(), DownloadRisk::executable, "exclamationmark.shield", Tint::orange},
        {State::finished(), DownloadRisk::normal, "doc.fill", Tint::accent},
        {State::finished(), DownloadRisk::archive, "doc.fill", Tint::accent},
        {State::cancelled(), DownloadRisk::normal, "xmark.circle", Tint::secondary},
        {State::failed("Interrupted"), DownloadRisk::executable, "exclamationmark.triangle", Tint::orange},
    };
    for (const auto& c : cases) {
        auto download = item(c.state, "h", c.risk);
        EXPECT_EQ(DownloadRowContent::symbolName(*download), c.symbol) << c.symbol;
        EXPECT_EQ(DownloadRowContent::symbolTint(*download), c.tint) << c.symbol;
    }
}

// A button that can't be used now stays in its place but is disabled: Resume without the means to
// resume, Show in Folder without a file. Failed and cancelled downloads offer removal from the
// list instead.
TEST_F(DownloadRowContentTest, ButtonsPerStateAndTheirEnabledRules) {
    using B = DownloadRowContent::Button;
    // Shared by the running and paused cases, where it comes second after Pause or Resume.
    const B cancel{"xmark", "Cancel", Action::cancel, true};
    const B removeButton{"trash", "Remove from List", Action::remove, true};
    struct Case {
        const char* name;
        State state;
        bool fileExists;
        // Passed in by the caller instead of derived from the item. In the running case it is
        // false, and Pause is enabled all the same.
        bool canResume;
        std::vector<B> buttons;
    };
    const Case cases[] = {
        {"running", State::inProgress(), true, false, {{"pause.fill", "Pause", Action::pause, true}, cancel}},
        {"paused, resumable", State::paused(), true, true, {{"play.fill", "Resume", Action::resume, true}, cancel}},
        {"paused, not resumable", State::paused(), true, false,
         {{"play.fill", "Resume", Action::resume, false}, cancel}},
        {"finished", State::finished(), true, false, {{"magnifyingglass", "Show in Folder", Action::reveal, true}}},
        {"finished, file gone", State::finished(), false, false,
         {{"magnifyingglass", "Show in Folder", Action::reveal, false}}},
        {"failed", State::failed("x"), false, false, {removeButton}},
        {"cancelled", State::cancelled(), false, false, {removeButton}},
    };
    // Compares whole lists, so order, symbols, titles, actions and enabled flags must all match.
    for (const auto& c : cases)
        EXPECT_EQ(DownloadRowContent::buttons(*item(c.state), c.fileExists, c.canResume), c.buttons) << c.name;
}

// Open needs both a finished state and a file on disk, while Show in Folder needs only the file. A
// running download with a partial file can therefore be shown but not opened. Removal stays
// enabled in all four cases.
TEST_F(DownloadRowContentTest, ContextMenuEnablesOpenOnlyForAnExistingFinishedFile) {
    struct Case {
        const char* name;
        State state;
        bool fileExists;
        bool open;
        bool reveal;
    };
    const Case cases[] = {
        {"finished", State::finished(), true, true, true},
        {"finished, file gone", State::finished(), false, false, false},
        {"running with a partial file", State::inProgress(), true, false, true},
        {"failed, nothing on disk", State::failed("x"), false, false, false},
    };
    for (const auto& c : cases) {
        const auto menu = DownloadRowContent::menuItems(*item(c.state), c.fileExists);
        // Stops the test if the menu has another length, because the three subscripts below rely
        // on it.
        ASSERT_EQ(menu.size(), 3u) << c.name;
        EXPECT_EQ(menu[0], (DownloadRowContent::MenuItem{"Open", Action::open, c.open})) << c.name;
        EXPECT_EQ(menu[1], (DownloadRowContent::MenuItem{"Show in Folder", Action::reveal, c.reveal})) << c.name;
        EXPECT_EQ(menu[2], (DownloadRowContent::MenuItem{"Remove from List", Action::remove, true})) << c.name;
    }
}

// Values outside 0 to 1 are brought to the nearer end. The spoken percentage drops its decimals
// instead of rounding: 0.4299 is 42.99 percent and reads "42 %", while the bar itself keeps
// 0.4299. Not-a-number must become 0 and needs separate care, because comparisons with it are
// false and std::clamp would return it unchanged.
TEST_F(DownloadRowContentTest, BarClampsTheFraction) {
    struct Case {
        double fraction;
        double value;
        const char* accessibility;
    };
    const Case cases[] = {
        {-0.5, 0, "0 %"},
        {0, 0, "0 %"},
        {0.4299, 0.4299, "42 %"},
        {1, 1, "100 %"},
        {1.7, 1, "100 %"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "0 %"},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DownloadRowContent::barValue(c.fraction), c.value) << c.fraction;
        EXPECT_EQ(DownloadRowContent::barAccessibilityValue(c.fraction), c.accessibility) << c.fraction;
    }
}

// Builds the row twice from the same item, with the file deleted in between. Nothing in the item
// changes, so the different result can come only from a new look at the disk.
TEST_F(DownloadRowContentTest, MakeAsksTheDiskWhetherTheFileExists) {
    test::ScratchFolder scratch{"quarn-download-row"};
    const auto file = scratch / "tool.sh";
    test::writeText(file, "#!/bin/sh\n");
    auto download = item(State::finished(), "files.example", DownloadRisk::executable);
    download->filename = "tool.sh";
    // The destination path is what ties the item to the file; the file name alone names no folder.
    download->destination = file;

    auto content = DownloadRowContent::make(*download);
    EXPECT_EQ(content.filename, "tool.sh");
    EXPECT_FALSE(content.showsBar);
    EXPECT_EQ(content.status, "Can run code — open with care \u00B7 files.example");
    // For a finished download the first button is Show in Folder and the first menu entry is Open.
    // at() throws if the list is empty.
    EXPECT_TRUE(content.actionButtons.at(0).enabled);
    EXPECT_TRUE(content.menu.at(0).enabled);

    std::filesystem::remove(file);
    content = DownloadRowContent::make(*download);
    // Symbol and tint depend on state and risk alone, so the warning shield stays although the
    // status line now reports the missing file.
    EXPECT_EQ(content.symbol, "exclamationmark.shield");
    EXPECT_EQ(content.tint, Tint::orange);
    EXPECT_EQ(content.status, "File moved or deleted \u00B7 files.example");
    EXPECT_FALSE(content.actionButtons.at(0).enabled);
    EXPECT_FALSE(content.menu.at(0).enabled);
    // The second menu entry is Show in Folder, which is disabled along with Open once the file is
    // gone.
    EXPECT_FALSE(content.menu.at(1).enabled);
}

}  // namespace
}  // namespace quarn
