#pragma once

#include "tabs/PageScript.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace quarn {

// The script side of one web view's user content controller: the scripts run
// in its pages and the handlers their messages reach. Main thread only.
class UserScriptController {
public:
    virtual ~UserScriptController() = default;

    // The scripts installed, in order of installation.
    virtual std::vector<PageScript> userScripts() const = 0;
    virtual void addUserScript(const PageScript& script) = 0;
    virtual void removeAllUserScripts() = 0;
    // Removes the scripts installed at position `from` and after; the earlier
    // ones stay installed.
    virtual void removeUserScripts(size_t from) = 0;
};

}  // namespace quarn
