#pragma once

namespace quarn {

// The panel shown at the right-hand side of a window.
enum class RightPanel { none, intelligence, pageInfo, developer };

}  // namespace quarn
