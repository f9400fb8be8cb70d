#pragma once

namespace quarn {

// The engine's script worlds by name; a world is created on first use and
// shared by every web view of every profile.
// The browser's own scripts (page bridge, favicon, metadata, reader), out of
// the page's reach.
inline constexpr char internalContentWorld[] = "QuarnBrowserInternal";
// The user's scripts, apart from both the page and the browser's scripts.
inline constexpr char userScriptsContentWorld[] = "QuarnBrowserUserScripts";

}  // namespace quarn
