// The real quarn binary keeps the canvas boards of its profile in the
// profile's Canvas folder, sets damaged board files aside when it starts, and
// writes what was typed on a board before it quits.
#include "canvas/CanvasBoardWriter.hpp"
#include "canvas/CanvasStore.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/e2e/QuarnProcess.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto kLaunchTimeout = 30s;

// The Canvas folder of the profile the application opened, once it exists.
std::optional<fs::path> canvasFolder(const fs::path& dataDir) {
    std::error_code error;
    for (fs::directory_iterator it(dataDir / "Profiles", error), end; !error && it != end; it.increment(error)) {
        auto folder = it->path() / "Canvas";
        if (fs::is_directory(folder)) return folder;
    }
    return std::nullopt;
}

// The boards in the Canvas folder, read from their files.
std::vector<CanvasBoard> boardsIn(const fs::path& folder) {
    std::vector<CanvasBoard> boards;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".json") continue;
        try {
            boards.push_back(CanvasStore::decodeBoard(readText(it->path())));
        } catch (const std::exception&) {
            // Caught halfway through its write: read again on the next check.
        }
    }
    return boards;
}

const CanvasCard* firstNote(const std::vector<CanvasBoard>& boards) {
    for (const auto& board : boards)
        for (const auto& card : board.cards)
            if (card.kind == CanvasCard::Kind::note) return &card;
    return nullptr;
}

}  // namespace

TEST(CanvasE2E, TheProfileKeepsItsBoardsAndSetsDamagedFilesAside) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "e2e tests run under a display (make test)";
    QuarnProcess app(QUARN_BINARY);
    app.launch();
    std::optional<fs::path> folder;
    ASSERT_TRUE(waitUntil([&] { return (folder = canvasFolder(app.dataDir())).has_value(); }, kLaunchTimeout))
        << "the profile has no Canvas folder";

    CanvasBoard board;
    board.id = Uuid::random();
    board.name = "Kept";
    board.createdAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    board.modifiedAt = board.createdAt;
    board.addCard(CanvasCard::Kind::note, "", "a note", std::nullopt, std::nullopt, std::nullopt, board.createdAt);
    const auto boardFile = *folder / (board.id.toString() + ".json");
    const auto boardText = CanvasBoardWriter::write(board);
    writeText(boardFile, boardText);
    writeText(*folder / "damaged.json", "{\"cards\": [");

    auto quit = app.activateAction("quit");
    EXPECT_EQ(quit.status, 0) << quit.output;
    EXPECT_EQ(app.waitForExit(20s), 0);

    app.launch();
    auto setAside = [&] {
        std::error_code error;
        for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().starts_with("damaged.json.corrupt-")) return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(setAside, kLaunchTimeout)) << "the damaged board file was not set aside";
    EXPECT_FALSE(fs::exists(*folder / "damaged.json"));
    EXPECT_EQ(readText(boardFile), boardText);

    quit = app.activateAction("quit");
    EXPECT_EQ(quit.status, 0) << quit.output;
    EXPECT_EQ(app.waitForExit(20s), 0);
    EXPECT_EQ(CanvasStore::decodeBoard(readText(boardFile)), board);
}

TEST(CanvasE2E, ANoteTypedJustBeforeQuittingIsThereAfterTheRelaunch) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "e2e tests run under a display (make test)";
    LoopbackServer server;
    server.get("/a", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><title>Page A</title><p>A", "text/html");
    });
    QuarnProcess app(QUARN_BINARY);
    app.launch({"-QRNOpenURLs", server.url("/a")});
    std::optional<std::string> window;
    ASSERT_TRUE(waitUntil([&] { return (window = app.windowNamed("Page A")).has_value(); }, kLaunchTimeout));

    // The canvas opens on a new board, written to the Canvas folder.
    auto shown = app.activateAction("showCanvas");
    ASSERT_EQ(shown.status, 0) << shown.output;
    std::optional<fs::path> folder;
    ASSERT_TRUE(waitUntil([&] { return (folder = canvasFolder(app.dataDir())) && boardsIn(*folder).size() == 1; },
                          kLaunchTimeout));
    ASSERT_TRUE(app.roundTrip());

    // A double click in the middle of the board writes a note and opens its
    // editor; the note's delayed save shows it has been made.
    auto geometry = runCommand({"xdotool", "getwindowgeometry", "--shell", *window});
    int width = 0, height = 0;
    std::istringstream lines(geometry.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("WIDTH=")) width = std::stoi(line.substr(6));
        if (line.starts_with("HEIGHT=")) height = std::stoi(line.substr(7));
    }
    ASSERT_GT(width, 0) << geometry.output;
    runCommand({"xdotool", "windowfocus", "--sync", *window});
    runCommand({"xdotool", "mousemove", "--window", *window, std::to_string(width / 2), std::to_string(height * 2 / 3),
                "click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_TRUE(waitUntil([&] { return firstNote(boardsIn(*folder)) != nullptr; }, 10s)) << "no note was made";
    ASSERT_EQ(firstNote(boardsIn(*folder))->text, "");

    // Typing, then Ctrl+Q at once: the text's save is still waiting when the quit comes.
    runCommand({"xdotool", "type", "--delay", "15", "Buy milk"});
    runCommand({"xdotool", "key", "--clearmodifiers", "ctrl+q"});
    EXPECT_EQ(app.waitForExit(20s), 0);
    auto boards = boardsIn(*folder);
    ASSERT_EQ(boards.size(), 1u);
    ASSERT_TRUE(firstNote(boards));
    EXPECT_EQ(firstNote(boards)->text, "Buy milk");

    // Relaunched, the canvas opens that board rather than a new one.
    app.launch();
    ASSERT_TRUE(waitUntil([&] { return !app.windowTitles().empty(); }, kLaunchTimeout));
    shown = app.activateAction("showCanvas");
    ASSERT_EQ(shown.status, 0) << shown.output;
    auto quit = app.activateAction("quit");
    EXPECT_EQ(quit.status, 0) << quit.output;
    EXPECT_EQ(app.waitForExit(20s), 0);
    boards = boardsIn(*folder);
    ASSERT_EQ(boards.size(), 1u);
    ASSERT_TRUE(firstNote(boards));
    EXPECT_EQ(firstNote(boards)->text, "Buy milk");
}
