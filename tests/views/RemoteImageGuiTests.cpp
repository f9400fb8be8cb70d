#include "app/RemoteImageLoader.hpp"
#include "design/components/VeruGlyphTile.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/PixbufImageDecoder.hpp"
#include "platform/gtk/TextureImage.hpp"
#include "support/LoopbackServer.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/TestPictures.hpp"
#include "views/RemoteImage.hpp"
#include "views/SiteIcon.hpp"
#include "views/SkeletonBlock.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

using namespace quarn;
using namespace std::chrono_literals;
using quarn::test::LoopbackServer;
using quarn::test::runMainLoopUntil;

namespace {

std::string pngOf(int width, int height) { return quarn::test::pictureBytes(width, height, 0x3366ffff, "png", true); }

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBig32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// A PNG whose header declares a size, followed by a little (meaningless) data.
std::string pngHeaderDeclaring(uint32_t width, uint32_t height) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr = "IHDR";
    putBig32(ihdr, width);
    putBig32(ihdr, height);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    putBig32(out, 13);
    out += ihdr;
    putBig32(out, crc32(ihdr));
    std::string idat = "IDAT" + std::string(4096, '\x00');
    putBig32(out, 4096);
    out += idat;
    putBig32(out, crc32(idat));
    return out;
}

}  // namespace

TEST(PixbufImageDecoder, PicturesKeepTheirSizeAndAbsurdOnesAreRefused) {
    PixbufImageDecoder decoder(PixbufImageDecoder::pictureLimits);
    auto image = decoder.decode(pngOf(400, 200));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 400) << "not scaled down like an icon";
    EXPECT_EQ(image->pixelHeight(), 200);
    EXPECT_EQ(RemoteImageCache::costOf(*image), 400u * 200 * 4);
    ASSERT_NE(dynamic_cast<const TextureImage*>(image.get()), nullptr);

    // Refused from the declared size, before pixels are allocated.
    EXPECT_FALSE(decoder.decode(pngHeaderDeclaring(100000, 100000)));
    EXPECT_FALSE(decoder.decode(pngHeaderDeclaring(20000, 10)));
    EXPECT_FALSE(decoder.decode(pngHeaderDeclaring(8000, 8000)));  // 64 million pixels
    // No image at all, an empty body, a picture of width 0.
    EXPECT_FALSE(decoder.decode("<html><body>not an image</body></html>"));
    EXPECT_FALSE(decoder.decode(""));
    EXPECT_FALSE(decoder.decode(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"></svg>)"));
    // Decoding works from another thread too.
    std::shared_ptr<const Image> fromThread;
    std::thread([&] { fromThread = decoder.decode(pngOf(3, 3)); }).join();
    EXPECT_TRUE(fromThread);
}

TEST(RemoteImageViews, LoadPlaceholderAndSiteIcon) {
    LoopbackServer server;
    const std::string png = pngOf(24, 12);
    server.get("/icon.png", [png](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
    GlibScheduler scheduler;
    RemoteImageLoader loader(scheduler, std::make_shared<PixbufImageDecoder>(PixbufImageDecoder::pictureLimits));

    std::vector<std::string> events;
    auto* placeholder = Gtk::make_managed<Gtk::Label>("placeholder");
    auto* image = Gtk::make_managed<RemoteImage>(
        server.url("/icon.png"), *placeholder,
        RemoteImage::Options{.onLoad = [&](int w, int h) { events.push_back(std::to_string(w) + "x" + std::to_string(h)); },
                             .onFailure = [&] { events.push_back("failure"); },
                             .source = &loader});
    auto* icon = Gtk::make_managed<SiteIcon>(std::nullopt, "\u00e9cole.fr", 20, &loader);
    auto* failing = Gtk::make_managed<SiteIcon>("data:image/png;base64,AAAA", "example.org", 20, &loader);
    auto* fixed = Gtk::make_managed<SkeletonBlock>(12, 120, 4);
    auto* spanning = Gtk::make_managed<SkeletonBlock>(12, std::nullopt, 4);
    Gtk::Box box(Gtk::Orientation::VERTICAL, 6);
    image->set_size_request(48, 48);
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{image, icon, failing, fixed, spanning}) box.append(*w);
    Gtk::Window window;
    window.set_default_size(300, 200);
    window.set_child(box);
    window.present();

    // Loaded: the image replaces the placeholder and the caller hears its pixel size.
    ASSERT_TRUE(runMainLoopUntil([&] { return image->showsImage(); }, 10s));
    EXPECT_EQ(events, std::vector<std::string>{"24x12"});
    EXPECT_EQ(image->texture()->get_width(), 24);
    EXPECT_EQ(server.requestsTo("/icon.png").size(), 1u);

    // An address that becomes absent shows the placeholder again.
    image->setUrl(std::nullopt);
    EXPECT_FALSE(image->showsImage());
    EXPECT_EQ(placeholder->get_parent() != nullptr, true);
    // Back to the cached address: shown at once, no request.
    image->setUrl(server.url("/icon.png"));
    EXPECT_TRUE(image->showsImage());
    EXPECT_EQ(server.requestsTo("/icon.png").size(), 1u);
    EXPECT_EQ(events.size(), 2u);

    // Site icons: the lettered tile (É for "école") with its metrics; a failed load keeps it.
    EXPECT_EQ(icon->placeholder().letter(), "\u00c9");
    EXPECT_NEAR(icon->placeholder().letterPointSize(), 11, 1e-9);
    ASSERT_TRUE(runMainLoopUntil([&] { return icon->get_width() > 0 && fixed->get_width() > 0; }, 5s));
    EXPECT_EQ(icon->get_width(), 20);
    EXPECT_EQ(icon->get_height(), 20);
    // Without an address the tile is shown at the icon's full size.
    EXPECT_TRUE(icon->placeholder().get_mapped());
    EXPECT_EQ(icon->placeholder().get_width(), 20);
    EXPECT_EQ(icon->placeholder().get_height(), 20);
    EXPECT_FALSE(icon->showsImage());
    // Its load ran once it was on screen, and failed.
    ASSERT_TRUE(runMainLoopUntil([&] { return failing->get_mapped() && !failing->image()->presenter().isLoading(); }));
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_FALSE(failing->image()->showsImage());
    EXPECT_FALSE(failing->placeholder().showsImage());

    // Skeleton blocks: 120 × 12 exactly, or the whole row; they pulse unless motion is reduced.
    EXPECT_EQ(fixed->get_width(), 120);
    EXPECT_EQ(fixed->get_height(), 12);
    EXPECT_EQ(spanning->get_width(), box.get_width());
    EXPECT_EQ(fixed->isPulsing(), !VeruEnvironment::policy(*fixed).reduceMotion);
    EXPECT_DOUBLE_EQ(SkeletonBlock::pulseOpacity(0, false), 0.2);
    EXPECT_NEAR(SkeletonBlock::pulseOpacity(0.9, false), 0.1, 1e-9);
    EXPECT_NEAR(SkeletonBlock::pulseOpacity(1.8, false), 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(SkeletonBlock::pulseOpacity(0.9, true), 0.2);
}
