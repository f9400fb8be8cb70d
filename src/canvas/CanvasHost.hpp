#pragma once

#include "base/Url.hpp"

#include <functional>
#include <optional>
#include <string>

namespace quarn {

// What the canvas screen needs of its window, and nothing more. The window
// builds a new one each time it builds the screen; every callback holds the
// window weakly and does nothing (or gives nothing) once it is gone.
struct CanvasHost {
    struct Page {
        std::string title;
        std::string url;  // the address as absolute text
    };
    using CaptureDone = std::function<void(std::optional<std::string> png)>;

    // The selected tab's page; nothing without a tab or an address.
    std::function<std::optional<Page>()> currentPage;
    // Shows the address in a new selected tab and closes the screen.
    std::function<void(const Url&)> open;
    // A PNG of the visible part of the selected tab's page, or nothing; the
    // completion runs later on the main thread. Empty where the window cannot
    // capture (private windows).
    std::function<void(CaptureDone)> capture;
    // Offers to save the Markdown text under the board's name and tells the
    // user how it went.
    std::function<void(const std::string& markdown, const std::string& boardName)> exportMarkdown;
    // The board menu offers its synchronisation entry.
    bool canSync = false;
    // Closes the screen.
    std::function<void()> dismiss;
};

}  // namespace quarn
