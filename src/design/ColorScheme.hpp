#pragma once

namespace quarn {

// The appearance a subtree is drawn in. Anything that is not dark draws light.
enum class ColorScheme { light, dark };

}  // namespace quarn
