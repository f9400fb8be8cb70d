#pragma once

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>

typedef struct _cairo_surface cairo_surface_t;

namespace quarn {

// With GTK's cairo renderer on X11, each frame reaches the server through
// cairo's shared memory. A frame that redraws the whole window takes a path
// where cairo makes a window-sized segment for that frame alone and detaches it
// at the end: a new attach, page faults and detach in both the program and the
// X server, ~10 ms of CPU at 1280x800. While one image of cairo's shared memory
// is kept, its segment stays and those frames are drawn in it instead.
//
// The pages frames touched in the segment stay resident while it is kept
// (~15 MB for a 1280x800 window), so the image is let go once the windows it
// watches have drawn nothing for a while, and kept again before the next frame
// is drawn.
class X11FramePool {
public:
    static constexpr std::chrono::milliseconds kQuietBeforeRelease{3000};

    // Keeps an image as large as the largest monitor's frame. None when the
    // display is not X11 or the server has no shared memory for this program.
    static std::unique_ptr<X11FramePool> keepFor(GdkDisplay* display,
                                                 std::chrono::milliseconds quiet = kQuietBeforeRelease);
    ~X11FramePool();
    X11FramePool(const X11FramePool&) = delete;
    X11FramePool& operator=(const X11FramePool&) = delete;

    // Frames of `window` (now or once it is realized) keep the image; without
    // any watched window the image is kept for good.
    void watch(GtkWindow* window);

    // The bytes of the largest frame the kept segment holds in one piece.
    long frameBytes() const { return frameBytes_; }
    // Whether the image is held now.
    bool isKept() const;

    // Held by the pool; its signal handlers and timer hold it weakly.
    struct State;

private:
    X11FramePool(std::shared_ptr<State> state, long frameBytes) : state_(std::move(state)), frameBytes_(frameBytes) {}
    std::shared_ptr<State> state_;
    long frameBytes_;
};

}  // namespace quarn
