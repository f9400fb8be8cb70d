#include "platform/gtk/X11FramePool.hpp"

#include "support/gui/GuiTest.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>
// After gtkmm: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace quarn {
namespace {

using test::waitForFrame;

struct Segment {
    long id;
    long bytes;
    bool operator<(const Segment& other) const { return id < other.id; }
    bool operator==(const Segment& other) const { return id == other.id; }
};

// The shared-memory segments this process made that are still in use.
std::set<Segment> ownSegments() {
    std::set<Segment> segments;
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, perms = 0, bytes = 0, creator = 0;
        if (fields >> key >> id >> perms >> bytes >> creator && creator == getpid()) segments.insert({id, bytes});
    }
    return segments;
}

// The window's pixel at its centre as the X server holds it, as 0xRRGGBB.
unsigned long serverPixel(Gtk::Window& window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    XImage* image = XGetImage(display, gdk_x11_surface_get_xid(surface), window.get_width() / 2,
                              window.get_height() / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

TEST(X11FramePoolGuiTest, WholeWindowFramesReuseTheKeptSegmentAndShowWhatWasDrawn) {
    auto pool = X11FramePool::keepFor(gdk_display_get_default());
    ASSERT_TRUE(pool) << "the test display has shared memory";
    const auto kept = ownSegments();
    ASSERT_FALSE(kept.empty());
    // The kept segment holds a frame of the largest monitor, several times over.
    EXPECT_GE(kept.rbegin()->bytes, pool->frameBytes());

    // No title bar of the toolkit's: the widget is the whole window, so each
    // frame redraws all of it.
    Gtk::Window window;
    window.set_default_size(640, 400);
    Gtk::DrawingArea area;
    int shade = 0;
    area.set_draw_func([&](const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
        cr->set_source_rgb(shade / 255.0, 0.5, 1.0 - shade / 255.0);
        cr->paint();
    });
    window.set_child(area);
    window.present();
    ASSERT_TRUE(waitForFrame(window));

    for (shade = 0; shade <= 255; shade += 51) {
        SCOPED_TRACE("shade " + std::to_string(shade));
        area.queue_draw();
        ASSERT_TRUE(waitForFrame(window));
        // Drawn in the kept segment: none made for the frame (older ones of
        // cairo's may have gone meanwhile).
        for (const auto& segment : ownSegments())
            EXPECT_TRUE(kept.count(segment)) << "the frame made a segment of its own: " << segment.id;
        const unsigned long expected = (static_cast<unsigned long>(shade) << 16) | (0x80ul << 8) |
                                       static_cast<unsigned long>(255 - shade);
        const unsigned long pixel = serverPixel(window);
        // 0.5 rounds to 0x7f or 0x80.
        EXPECT_EQ(pixel & 0xff00ff, expected & 0xff00ff);
        EXPECT_NEAR(static_cast<double>((pixel >> 8) & 0xff), 0x80, 1);
    }
    window.set_visible(false);
}

// A window quiet for the pool's spell lets the segment go (its pages with it),
// and its next frame keeps one again before it is drawn.
TEST(X11FramePoolGuiTest, AQuietWindowLetsTheSegmentGoUntilItsNextFrame) {
    Gtk::Window window;
    window.set_default_size(640, 400);
    Gtk::DrawingArea area;
    double blue = 0.2;
    area.set_draw_func([&](const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
        cr->set_source_rgb(0.1, 0.5, blue);
        cr->paint();
    });
    window.set_child(area);

    auto pool = X11FramePool::keepFor(gdk_display_get_default(), std::chrono::milliseconds(200));
    ASSERT_TRUE(pool);
    pool->watch(window.gobj());
    window.present();
    ASSERT_TRUE(waitForFrame(window));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Nothing drawn: no segment of this process is left, so none of cairo's either.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !pool->isKept() && ownSegments().empty(); }))
            << "kept: " << pool->isKept() << ", segments left: " << ownSegments().size();

        blue = round ? 1.0 : 0.6;
        area.queue_draw();
        ASSERT_TRUE(waitForFrame(window));
        EXPECT_TRUE(pool->isKept());
        // The frame was drawn in the segment kept for it: it is the only one.
        EXPECT_EQ(ownSegments().size(), 1u);
        EXPECT_NEAR(static_cast<double>(serverPixel(window) & 0xff), blue * 255, 1);
    }
    window.set_visible(false);
}

// This process's resident anonymous memory in KiB.
long residentAnonymousKB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
    return -1;
}

// Frames free large buffers to the heap, which keeps them for the next frames;
// once the windows are quiet, the heap's free pages go back to the system.
TEST(X11FramePoolGuiTest, AQuietWindowHandsTheHeapsFreePagesBack) {
    Gtk::Window window;
    window.set_default_size(320, 200);
    auto pool = X11FramePool::keepFor(gdk_display_get_default(), std::chrono::milliseconds(200));
    ASSERT_TRUE(pool);
    pool->watch(window.gobj());
    window.present();
    ASSERT_TRUE(waitForFrame(window));

    // As after a frame's large buffer: a block mapped alone and freed raises
    // glibc's threshold, so the next one of that size comes from the heap, and
    // freed below a live block it stays resident there.
    constexpr size_t kMiB = 1024 * 1024;
    // Through volatile pointers and stores: none of it is optimised away.
    void* volatile mapped = std::malloc(24 * kMiB);
    std::free(mapped);
    void* volatile block = std::malloc(16 * kMiB);
    ASSERT_TRUE(block);
    for (size_t at = 0; at < 16 * kMiB; at += 4096) static_cast<volatile char*>(block)[at] = 1;
    void* volatile above = std::malloc(64);
    std::free(block);
    const long before = residentAnonymousKB();

    window.queue_draw();
    ASSERT_TRUE(waitForFrame(window));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !pool->isKept(); }));
    EXPECT_LT(residentAnonymousKB(), before - 12 * 1024) << "before: " << before << " KiB";
    std::free(above);
    window.set_visible(false);
}

TEST(X11FramePoolGuiTest, NothingKeptWithoutADisplay) { EXPECT_FALSE(X11FramePool::keepFor(nullptr)); }

}  // namespace
}  // namespace quarn
