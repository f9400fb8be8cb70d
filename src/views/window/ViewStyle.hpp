#pragma once

#include <string_view>

namespace quarn {

// A view's own style rules. Each view keeps its CSS next to its code and
// installs it once per process under its own name (later calls with the same
// name do nothing), at application priority on the default display, after
// the design system's sheet so it can refine it.
//
// Colours come from the design system's classes (veru-bg-<token>,
// veru-fg-<token>, veru-secondary), which follow the window's colour scheme;
// a view's own rules are for geometry and what those classes cannot say.
void installViewStyle(std::string_view name, std::string_view css);

}  // namespace quarn
