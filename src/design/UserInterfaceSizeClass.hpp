#pragma once

namespace quarn {

// How much room a view has across: compact screens list instead of drawing
// wide layouts. A desktop window never reports a size class; views that
// support both take it from their owner.
enum class UserInterfaceSizeClass { compact, regular };

}  // namespace quarn
