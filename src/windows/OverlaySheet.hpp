#pragma once

namespace quarn {

// The sheet shown over a window.
enum class OverlaySheet { none, bookmarkEditor, clearHistory, saveSession, userAgent };

}  // namespace quarn
