#pragma once

#include <gdk/gdk.h>

#include <memory>

typedef struct _cairo_surface cairo_surface_t;

namespace quarn {

// With GTK's cairo renderer on X11, each frame reaches the server through
// cairo's shared memory. A frame that redraws the whole window takes a path
// where cairo makes a window-sized segment for that frame alone and detaches it
// at the end: a new attach, page faults and detach in both the program and the
// X server, ~10 ms of CPU at 1280x800. While one image of cairo's shared memory
// is kept, its segment stays and those frames are drawn in it instead.
class X11FramePool {
public:
    // Keeps an image as large as the largest monitor's frame. None when the
    // display is not X11 or the server has no shared memory for this program.
    static std::unique_ptr<X11FramePool> keepFor(GdkDisplay* display);
    ~X11FramePool();
    X11FramePool(const X11FramePool&) = delete;
    X11FramePool& operator=(const X11FramePool&) = delete;

    // The bytes of the largest frame the kept segment holds in one piece.
    long frameBytes() const { return frameBytes_; }

private:
    X11FramePool(cairo_surface_t* image, long frameBytes) : image_(image), frameBytes_(frameBytes) {}
    cairo_surface_t* image_;
    long frameBytes_;
};

}  // namespace quarn
