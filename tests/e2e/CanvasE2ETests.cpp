// The real quarn binary keeps the canvas boards of its profile in the
// profile's Canvas folder and sets damaged board files aside when it starts.
#include "canvas/CanvasBoardWriter.hpp"
#include "canvas/CanvasStore.hpp"
#include "support/ScratchFolder.hpp"
#include "support/e2e/QuarnProcess.hpp"

#include <gtest/gtest.h>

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
