#pragma once

#include <webkit/webkit.h>

namespace quarn {

// Answers the built-in search scheme on a web context with the search
// placeholder page. WebKit allows one handler per scheme and context, so it is
// registered on the first call for a context; later calls do nothing.
// Main thread only.
class SearchSchemeHandler {
public:
    static void registerOn(WebKitWebContext* context);
};

}  // namespace quarn
