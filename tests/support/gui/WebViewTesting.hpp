#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>

namespace quarn::test {

// Loads `uri` and spins the main loop until the load ends. False on a time-out.
bool loadAndWait(WebKitWebView* view, const std::string& uri);
// The same for HTML given as text, shown as if it came from `baseURI`.
bool loadHtmlAndWait(WebKitWebView* view, const std::string& html, const std::string& baseURI);

// Evaluates `script` (in the named world, or the page's) and gives its result
// as text, or "error: …" when it threw or the engine refused it.
std::string evaluate(WebKitWebView* view, const std::string& script, const char* world = nullptr);

// Waits until the shown page has updated its rendering twice after this call:
// what it queued for its next frame (scroll events, then the animation-frame
// callbacks those queue) has run, and what that sent has arrived. False on a time-out.
bool waitForRenderingUpdates(WebKitWebView* view);

}  // namespace quarn::test
