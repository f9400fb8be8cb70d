#pragma once

namespace quarn {

// The messages between a web view and the browser's extension in its web
// process (src/webextension), and the function the extension gives the
// browser's scripts.

// Page to view, parameter "s": a page bridge message as JSON text.
inline constexpr char pageBridgeMessage[] = "quarn-page-bridge";
// View to page, parameters "(ss)": world name and source; the reply's
// parameters are "ms": the result when it is a string.
inline constexpr char evaluateScriptMessage[] = "quarn-evaluate-script";
// In the internal world of a main frame: sends its argument, as JSON, to the view.
inline constexpr char pageBridgeFunction[] = "__qrnVeruPost";

}  // namespace quarn
