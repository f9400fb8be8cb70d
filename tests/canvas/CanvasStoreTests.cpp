/*
 * Checks that a canvas store keeps boards in memory and mirrors them as one JSON file per board,
 * with images in a sibling assets folder. Saves and removals show in the store at once but reach
 * the disk through a queue, so a test waits for the writes, or destroys the store, before it looks
 * at files. Several tests then open a second store on the same folder to see what survived. The
 * later ones make writes fail or kill a child process in the middle of saving, and expect the
 * previous or a complete file to remain.
 */
#include "canvas/CanvasStore.hpp"

#include "base/Files.hpp"
#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quarn;
using quarn::test::readText;
using quarn::test::ScratchFolder;
using quarn::test::writeText;
namespace fs = std::filesystem;

namespace {

// Times are cut to whole seconds so that a board read back from its file can be compared for
// equality without depending on fractions. Each card carries 200 characters of text, so the card
// count sets the file size: 300 cards give at least 60,000 bytes.
CanvasBoard boardNamed(std::string name, int cards = 0) {
    CanvasBoard b;
    b.id = Uuid::random();
    b.name = std::move(name);
    b.createdAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    b.modifiedAt = b.createdAt;
    for (int i = 0; i < cards; ++i)
        b.addCard(CanvasCard::Kind::text, "card " + std::to_string(i), std::string(200, 'x'), std::nullopt,
                  std::nullopt, Point{i * 10.0, 0}, b.createdAt);
    return b;
}

std::string encoded(const CanvasBoard& board) {
    return json::write(encodeJson(board, DateStyle::iso8601));
}

CanvasBoard readBoard(const fs::path& file) {
    return CanvasStore::decodeBoard(readText(file));
}

class CanvasStoreTest : public ::testing::Test {
protected:
    // Must stay declared before the folder path, which is built from it. The Canvas folder itself
    // is not created here, so tests that place files by hand create it first, while the others
    // leave that to the store.
    ScratchFolder root{"quarn-canvas"};
    fs::path folder = root / "Profile" / "Canvas";
};

}  // namespace

TEST_F(CanvasStoreTest, LoadsBoardFilesInNameOrderAndSetsDamagedOnesAside) {
    fs::create_directories(folder);
    auto first = boardNamed("first");
    auto capitalised = boardNamed("capitalised");
    auto twin = boardNamed("twin, earlier");
    // The copy keeps the same id, so c1.json and c2.json claim one board. Files load in name order
    // and the later one, c2.json, wins.
    auto twinLater = twin;
    twinLater.name = "twin, later";

    writeText(folder / "b.json", encoded(first));
    writeText(folder / "Upper.JSON", encoded(capitalised));
    writeText(folder / "damaged.json", "{\"id\": 12");
    // Valid JSON that is not a valid board is set aside just like text that does not parse.
    writeText(folder / "wrong.json", "{\"name\": \"no id\"}");
    writeText(folder / "c1.json", encoded(twin));
    writeText(folder / "c2.json", encoded(twinLater));
    fs::create_directories(folder / "folder.json");  // cannot be read: left alone
    writeText(folder / "notes.txt", "not a board");

    CanvasStore store(folder);
    auto boards = store.allBoards();
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(store.board(first.id), first);
    EXPECT_EQ(store.board(twin.id)->name, "twin, later");
    EXPECT_FALSE(store.board(capitalised.id));

    auto entries = root.entries(folder);
    auto has = [&](std::string_view prefix) {
        return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return e.starts_with(prefix); });
    };
    EXPECT_TRUE(has("Upper.JSON"));
    EXPECT_TRUE(has("folder.json"));
    EXPECT_TRUE(has("notes.txt"));
    EXPECT_TRUE(has("damaged.json.corrupt-"));
    EXPECT_TRUE(has("wrong.json.corrupt-"));
    // Compared as a whole name, since a prefix test would also match the renamed
    // damaged.json.corrupt- copy.
    EXPECT_FALSE(std::count(entries.begin(), entries.end(), "damaged.json"));
    EXPECT_EQ(readText(folder / "Upper.JSON"), encoded(capitalised));
}

TEST_F(CanvasStoreTest, SettingAsideNeverOverwritesAnEarlierCopy) {
    fs::create_directories(folder);
    writeText(folder / "x.json", "first damage");
    { CanvasStore store(folder); }
    // The same file name is damaged twice in quick succession, so the second copy needs a
    // different suffix from the first or it would replace it.
    writeText(folder / "x.json", "second damage");
    { CanvasStore store(folder); }
    std::vector<std::string> contents;
    for (const auto& name : root.entries(folder)) contents.push_back(readText(folder / name));
    // The order of the suffixes is not part of what is tested, so the contents are sorted before
    // comparing.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first damage", "second damage"}));
}

TEST_F(CanvasStoreTest, CreatesSavesAndDeletesBoardFiles) {
    CanvasStore store(folder);
    // Names made only of blanks get the default title. Any other name is kept exactly, including
    // its outer spaces.
    struct Case {
        const char* given;
        const char* expected;
    } names[] = {{"  ", "Untitled canvas"}, {"\t", "Untitled canvas"}, {"", "Untitled canvas"},
                 {" Trip ", " Trip "}, {"Plain", "Plain"}};
    for (const auto& n : names) EXPECT_EQ(store.create(n.given).name, n.expected) << '"' << n.given << '"';

    auto board = store.create("Work");
    EXPECT_EQ(board.version, 1);
    EXPECT_FALSE(board.isSynced);
    EXPECT_TRUE(board.cards.empty());
    EXPECT_EQ(board.createdAt, board.modifiedAt);
    // Five boards from the table above plus "Work".
    EXPECT_EQ(store.allBoards().size(), 6u);

    auto asset = store.storeAsset("PNG bytes", board.id, "png");
    ASSERT_TRUE(asset);
    store.waitForWrites();
    auto file = folder / (board.id.toString() + ".json");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(readBoard(file).name, "Work");
    EXPECT_TRUE(fs::exists(folder / (board.id.toString() + ".assets") / *asset));

    store.remove(board.id);
    // The board is gone from memory before the wait; the file and the assets folder are only
    // certain to be gone after it.
    EXPECT_FALSE(store.board(board.id));
    store.waitForWrites();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder / (board.id.toString() + ".assets")));

    // Read again by a new store: what was saved is there.
    CanvasStore reopened(folder);
    EXPECT_EQ(reopened.allBoards().size(), 5u);
}

TEST_F(CanvasStoreTest, ListsNewestFirst) {
    CanvasStore store(folder);
    auto old = boardNamed("old");
    auto recent = boardNamed("recent");
    // Both boards may carry the same whole second, so the gap is what makes the order definite.
    recent.modifiedAt += std::chrono::seconds(5);
    store.save(old);
    store.save(recent);
    auto boards = store.allBoards();
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0].name, "recent");
    EXPECT_EQ(boards[1].name, "old");
}

TEST_F(CanvasStoreTest, LaterSavesAreNeverOvertaken) {
    CanvasStore store(folder);
    auto board = boardNamed("v0", 50);
    // Saves are queued without waiting in between, each with 10,000 characters of card text, so a
    // write finishing out of order would leave a name older than v200.
    for (int i = 1; i <= 200; ++i) {
        board.name = "v" + std::to_string(i);
        store.save(board);
    }
    store.waitForWrites();
    EXPECT_EQ(readBoard(folder / (board.id.toString() + ".json")).name, "v200");

    // A removal queued after saves wins; a save after the removal brings the file back.
    store.save(board);
    store.remove(board.id);
    store.waitForWrites();
    EXPECT_FALSE(fs::exists(folder / (board.id.toString() + ".json")));
    store.save(board);
    store.waitForWrites();
    EXPECT_TRUE(fs::exists(folder / (board.id.toString() + ".json")));
}

TEST_F(CanvasStoreTest, DestroyingTheStoreFinishesQueuedWrites) {
    auto board = boardNamed("last words", 300);
    {
        CanvasStore store(folder);
        // There is no explicit wait here: the destructor alone has to drain the queue.
        store.save(board);
    }
    EXPECT_EQ(readBoard(folder / (board.id.toString() + ".json")).name, "last words");
}

TEST_F(CanvasStoreTest, AssetSizeLimitAndExtension) {
    CanvasStore store(folder);
    auto board = store.create("Images");
    // The limit is exclusive: 30,000,000 bytes are refused and 29,999,999 are accepted.
    EXPECT_FALSE(store.storeAsset(std::string(30'000'000, 'a'), board.id, "png"));
    auto name = store.storeAsset(std::string(29'999'999, 'a'), board.id, "PNG");
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->ends_with(".PNG"));
    // Dropping the four characters of ".PNG" must leave a parseable id. The extension keeps the
    // case it was given.
    EXPECT_TRUE(Uuid::parse(name->substr(0, name->size() - 4)));
    EXPECT_EQ(fs::file_size(folder / (board.id.toString() + ".assets") / *name), 29'999'999u);
}

TEST_F(CanvasStoreTest, AssetLocationsStayInsideTheAssetsFolder) {
    CanvasStore store(folder);
    auto boardID = Uuid::random();
    auto assets = folder / (boardID.toString() + ".assets");
    // Only the name is judged, since none of these files exists. Any ".." is refused, even inside
    // "A..png", while single dots as in "A.b.png" are fine.
    struct Case {
        std::optional<std::string> name;
        bool found;
    } cases[] = {
        {"A.png", true},       {std::nullopt, false}, {"../A.png", false}, {"a/b.png", false},
        {"/etc/passwd", false}, {"A..png", false},    {"..", false},       {"dir/", false},
        {"A.b.png", true},
    };
    for (const auto& c : cases) {
        auto url = store.assetURL(c.name, boardID);
        EXPECT_EQ(url.has_value(), c.found) << c.name.value_or("(absent)");
        if (url) EXPECT_EQ(*url, assets / *c.name);
    }
}

TEST_F(CanvasStoreTest, StoreWithoutFolderKeepsBoardsInMemoryOnly) {
    CanvasStore store(std::nullopt);
    auto board = store.create("Memory");
    board.name = "Changed";
    store.save(board);
    store.waitForWrites();
    EXPECT_EQ(store.board(board.id)->name, "Changed");
    EXPECT_FALSE(store.storeAsset("x", board.id, "png"));
    EXPECT_FALSE(store.assetURL("A.png", board.id));
    store.remove(board.id);
    EXPECT_TRUE(store.allBoards().empty());
    // Nothing at all may appear on disk, not even the folder.
    EXPECT_TRUE(root.entries().empty());
}

TEST_F(CanvasStoreTest, FailedWritesKeepTheBoardInTheCache) {
    // A file where the Canvas folder must go.
    fs::create_directories(folder.parent_path());
    // A regular file at this path keeps the store from creating its folder, so every write fails
    // while the cache goes on working.
    writeText(folder, "in the way");
    CanvasStore store(folder);
    auto board = store.create("Unsaved");
    board.name = "Still unsaved";
    store.save(board);
    store.waitForWrites();
    EXPECT_EQ(store.board(board.id)->name, "Still unsaved");
    EXPECT_EQ(readText(folder), "in the way");

    // A file where the board's assets folder must go.
    ScratchFolder other;
    CanvasStore working(other.path());
    auto images = working.create("Images");
    writeText(other / (images.id.toString() + ".assets"), "in the way");
    EXPECT_FALSE(working.storeAsset("png", images.id, "png"));
    EXPECT_EQ(readText(other / (images.id.toString() + ".assets")), "in the way");
}

TEST_F(CanvasStoreTest, FailedWriteLeavesThePreviousFileWhole) {
    auto board = boardNamed("small");
    {
        // Closing this store completes the write before the file is read, and leaves no store open
        // when the process forks.
        CanvasStore store(folder);
        store.save(board);
    }
    auto file = folder / (board.id.toString() + ".json");
    auto before = readText(file);

    // In a child whose files may not grow beyond 64 bytes, the larger board
    // cannot be written; the cache keeps it and the old file stays.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it turns an oversized write into an
        // ordinary error that the store can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        CanvasStore store(folder);
        auto bigger = boardNamed("bigger", 20);
        // Sharing the id aims the larger board, with 4,000 characters of card text, at the
        // existing file.
        bigger.id = board.id;
        store.save(bigger);
        store.waitForWrites();
        // Leaves without running destructors or the test framework's exit code, which belong to
        // the parent. Status 0 tells the parent that the cache held the larger board.
        _exit(store.board(board.id) == bigger ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readText(file), before);
    EXPECT_EQ(readBoard(file), board);
}

TEST_F(CanvasStoreTest, KilledWhileSavingLeavesAReadableFile) {
    auto board = boardNamed("start", 1500);
    {
        CanvasStore store(folder);
        store.save(board);
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        CanvasStore store(folder);
        auto edited = board;
        for (int round = 0;; ++round) {
            edited.name = "round " + std::to_string(round);
            edited.cards[round % edited.cards.size()].text += "y";
            store.save(edited);
            if (round == 3) {
                // Waiting once proves that complete saves have reached the disk before the parent
                // is told. The loop then saves without end until it is killed.
                store.waitForWrites();  // writes are under way from here on
                char ready = 1;
                if (write(pipeFds[1], &ready, 1) != 1) _exit(2);
            }
        }
    }
    // With the parent's write end closed, the read below returns 0 if the child dies early instead
    // of blocking forever.
    close(pipeFds[1]);
    char ready = 0;
    ASSERT_EQ(read(pipeFds[0], &ready, 1), 1);  // the child is saving
    close(pipeFds[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Confirms that the child died from the signal rather than leaving through its own _exit(2).
    EXPECT_TRUE(WIFSIGNALED(status));

    CanvasStore reopened(folder);
    auto read = reopened.board(board.id);
    ASSERT_TRUE(read);
    // Edits only lengthen card texts, so 1500 holds whichever round was last written in full.
    EXPECT_EQ(read->cards.size(), 1500u);
    // Whatever an interrupted save leaves behind must not load as another board.
    EXPECT_EQ(reopened.allBoards().size(), 1u);
}

TEST_F(CanvasStoreTest, TellsListenersOfEveryChange) {
    CanvasStore store(std::nullopt);
    std::vector<Uuid> changed;
    store.signalBoardChanged().connect([&](const Uuid& boardID) { changed.push_back(boardID); });
    auto board = store.create("A");
    store.put(board);
    store.save(board);
    store.remove(board.id);
    // One call each for create, put, save and remove. No wait comes first, so listeners must have
    // been told by the time each call returns.
    EXPECT_EQ(changed, (std::vector<Uuid>{board.id, board.id, board.id, board.id}));
}
