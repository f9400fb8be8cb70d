/*
 * Checks how dropped addresses, raw image bytes and texts become cards on a board, and which asset
 * files are left on disk afterwards. Texts land during the call, while images are read and encoded
 * in the background, so the image tests drop first, let the scheduler run until nothing is
 * pending, and then look at the board and the asset folder. The board and its folder are shared
 * through the fixture: a card without its file, or a file without its card, shows up as a mismatch
 * between the two.
 */
#include "canvas/CanvasDropImporter.hpp"

#include "canvas/CanvasController.hpp"
#include "canvas/CanvasImageEncoder.hpp"
#include "canvas/CanvasStore.hpp"
#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quarn;
using Kind = CanvasCard::Kind;
namespace fs = std::filesystem;

namespace {

// "IMG" bytes are images; they come back with a PNG signature in front.
class FakeEncoder : public CanvasImageEncoder {
public:
    // Stands in for real decoding: bytes without the "IMG" prefix give nullopt, which is how the
    // tests produce a file or a drop that is no image.
    std::optional<std::string> pngFromImage(std::string_view bytes) const override {
        if (!bytes.starts_with("IMG")) return std::nullopt;
        return "\x89PNG" + std::string(bytes);
    }
};

class CanvasDropImporterTest : public ::testing::Test {
protected:
    // Members are built in this order, and the later ones take the earlier ones as arguments: the
    // store needs the folder, the controller the store and scheduler, the importer the controller.
    // Keep the order when adding one.
    test::ScratchFolder root{"quarn-canvas-drop"};
    test::WaitableScheduler scheduler;
    std::shared_ptr<CanvasStore> store = std::make_shared<CanvasStore>(root / "Canvas");
    CanvasController controller{store, scheduler};
    CanvasDropImporter importer{controller, std::make_shared<FakeEncoder>(), scheduler};
    CanvasSurfaceTransform transform{VeruViewport{}, 800, 600};

    void SetUp() override { fs::create_directories(root / "drops"); }

    std::string fileURL(const std::string& name, const std::string& content) {
        auto path = root / "drops" / name;
        test::writeText(path, content);
        return "file://" + path.string();
    }
    // A failed ASSERT here leaves only this helper, so the calling test still goes on to its own
    // checks.
    void settle() {
        ASSERT_TRUE(scheduler.runUntil([&] { return importer.pendingCount() == 0; }));
    }
    // The name "x.png" is just a way to learn the folder; no such file has to exist. A folder that
    // was never made counts as 0, because iterating over it would throw.
    size_t assetCount() {
        auto folder = store->assetURL("x.png", controller.board().id)->parent_path();
        if (!fs::exists(folder)) return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    // Adds cards until `leaving` places are free. `leaving` must not exceed kMaxCards, since the
    // subtraction is unsigned and would wrap.
    void fill(size_t leaving) {
        controller.mutate([&](CanvasBoard& b) {
            while (b.cards.size() < CanvasBoard::kMaxCards - leaving)
                b.addCard(Kind::text, "", "x", std::nullopt, std::nullopt, {});
        });
    }
};

TEST_F(CanvasDropImporterTest, AddressesLandDiagonallyAndImagesAreStoredAsPNG) {
    VeruViewport zoomedOut;
    zoomedOut.scale = 0.5;
    // With half the scale on an 800 by 600 surface, the drop at {400, 300} is the middle and maps
    // to {0, 0}; neighbouring cards then lie 48 board units apart on both axes.
    CanvasSurfaceTransform half{zoomedOut, 800, 600};
    ASSERT_TRUE(importer.dropAddresses({"https://a.example/", fileURL("photo.jpg", "IMG-jpeg"), "https://c.example/x.pdf"},
                                       half, {400, 300}));
    settle();
    const auto& cards = controller.board().cards;
    ASSERT_EQ(cards.size(), 3u);
    auto centre = [](const CanvasCard& c) { return Point{c.x + c.width / 2, c.y + c.height / 2}; };
    EXPECT_EQ(cards[0].kind, Kind::link);
    EXPECT_EQ(centre(cards[0]), (Point{0, 0}));
    EXPECT_EQ(cards[1].kind, Kind::pdf);  // the file is read later, so it is added last
    // The place follows the position in the drop, not the order of arrival: the third address
    // keeps {96, 96} although it is the second card on the board.
    EXPECT_EQ(centre(cards[1]), (Point{96, 96}));
    EXPECT_EQ(cards[2].kind, Kind::image);
    EXPECT_EQ(cards[2].title, "photo.jpg");
    EXPECT_EQ(centre(cards[2]), (Point{48, 48}));
    ASSERT_TRUE(cards[2].asset);
    EXPECT_TRUE(cards[2].asset->ends_with(".png"));
    auto asset = test::readText(*store->assetURL(cards[2].asset, controller.board().id));
    EXPECT_EQ(asset, "\x89PNGIMG-jpeg");
    // The image was added last, so it alone is selected.
    EXPECT_EQ(controller.selection(), std::set<Uuid>{cards[2].id});

    EXPECT_FALSE(importer.dropAddresses({}, transform, {0, 0}));
}

TEST_F(CanvasDropImporterTest, FilesThatAreNotSmallRegularImagesAddNothing) {
    // Opening a pipe for reading normally blocks until someone writes to it, so an importer that
    // simply opened it would hang here.
    auto fifo = root / "drops" / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto huge = root / "drops" / "huge.png";
    test::writeText(huge, "IMG");
    fs::resize_file(huge, CanvasStore::kMaxAssetBytes);  // sparse: exactly the limit
    auto justBelow = root / "drops" / "below.png";
    test::writeText(justBelow, "IMG");
    fs::resize_file(justBelow, CanvasStore::kMaxAssetBytes - 1);

    int handled = 0;
    // Refused items must be reported too: five addresses go in, none becomes a card, and the wait
    // below ends once the count reaches 5.
    importer.onItemHandled = [&] { ++handled; };
    importer.dropAddresses({"file://" + fifo.string(), "file://" + huge.string(), fileURL("notes.txt", "plain text"),
                            "file://" + (root / "drops" / "missing.png").string(), "file://" + root.path().string()},
                           transform, {0, 0});
    ASSERT_TRUE(scheduler.runUntil([&] { return handled == 5; }));
    EXPECT_TRUE(controller.board().cards.empty());
    EXPECT_EQ(assetCount(), 0u);

    EXPECT_FALSE(CanvasDropImporter::readRegularFile(fifo, 100));
    EXPECT_FALSE(CanvasDropImporter::readRegularFile(huge, CanvasStore::kMaxAssetBytes));
    auto read = CanvasDropImporter::readRegularFile(justBelow, CanvasStore::kMaxAssetBytes);
    ASSERT_TRUE(read);
    // The limit is exclusive: a file of kMaxAssetBytes is refused, one byte less is read whole.
    EXPECT_EQ(read->size(), CanvasStore::kMaxAssetBytes - 1);
}

TEST_F(CanvasDropImporterTest, FullBoardWritesNoAsset) {
    fill(1);
    // Three items compete for one place: the first takes it, the second is an image without a
    // place, the third is refused by the encoder.
    importer.dropData({"IMG-one", "IMG-two", "not an image"}, transform, {0, 0});
    settle();
    EXPECT_EQ(controller.board().cards.size(), CanvasBoard::kMaxCards);
    EXPECT_EQ(assetCount(), 1u);  // the second found the board full: no orphan

    importer.dropAddresses({fileURL("late.png", "IMG-late")}, transform, {0, 0});
    settle();
    EXPECT_EQ(assetCount(), 1u);
}

TEST_F(CanvasDropImporterTest, BoardFilledWhileReadingKeepsNoAsset) {
    fill(1);
    // The last place is still free at the drop, so a check made only then would let the image
    // through; the board has to be checked again once the encoded bytes are back.
    importer.dropData({"IMG-one"}, transform, {0, 0});
    // Another window takes the last place before the encoded image comes back.
    controller.mutate([](CanvasBoard& b) { b.addCard(Kind::text, "", "y", std::nullopt, std::nullopt, {}); });
    settle();
    EXPECT_EQ(assetCount(), 0u);
}

TEST_F(CanvasDropImporterTest, TextsAllGoToTheDropPoint) {
    // No settle() is needed: text cards are on the board when the call returns.
    ASSERT_TRUE(importer.dropTexts({"first", "https://b.example/"}, transform, {500, 400}));
    const auto& cards = controller.board().cards;
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].kind, Kind::text);
    EXPECT_EQ(cards[1].kind, Kind::link);
    // At scale 1 the middle of the 800 wide surface is 0, so a drop at x 500 lands at 500 − 400 =
    // 100.
    EXPECT_DOUBLE_EQ(cards[0].x + cards[0].width / 2, 100);
    EXPECT_FALSE(importer.dropTexts({}, transform, {0, 0}));
}

}  // namespace
