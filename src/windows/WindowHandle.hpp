#pragma once

#include "base/Point.hpp"

#include <optional>
#include <string>

namespace quarn {

// The on-screen window showing a window state, as the model and its tabs see
// it: the GTK window implements it (platform/gtk), tests use a fake. Main
// thread only. The window state holds it weakly; its owner is the window's
// controller.
class WindowHandle {
public:
    virtual ~WindowHandle() = default;

    virtual std::string title() const = 0;
    virtual void setTitle(const std::string& title) = 0;

    // Asks the window to close as its close button does; the window may still
    // ask the user first.
    virtual void performClose() = 0;

    // Brings the window to the front and gives it the keyboard focus.
    virtual void present() = 0;

    // Puts the text on the clipboard.
    virtual void copyText(const std::string& text) = 0;

    // Where the pointer is, in logical pixels from the top-left corner of the
    // window's content; nothing when it is not over the window.
    virtual std::optional<Point> pointerPosition() const = 0;
};

}  // namespace quarn
