#pragma once

#include <string>

namespace quarn {

// A script installed into every page a web view loads (the engine's user script).
struct PageScript {
    enum class Injection { documentStart, documentEnd };
    // The engine's script worlds: the browser's own scripts, out of the page's
    // reach, and the user's scripts, apart from both the page and the browser.
    enum class World { internal, userScripts };

    std::string source;
    Injection injection = Injection::documentStart;
    bool mainFrameOnly = true;
    World world = World::internal;

    bool operator==(const PageScript&) const = default;
};

}  // namespace quarn
