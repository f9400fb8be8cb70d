#pragma once

namespace quarn {

// Puts the design system on the default display: the style sheet generated from the
// tokens, and our own symbolic icons (from the design resource bundle) on the icon
// theme's search path. Idempotent; call once GTK is initialised.
class VeruStyleProvider {
public:
    static void install();
    // The resource path our own symbolic icons are found under.
    static constexpr const char* iconResourcePath = "/io/quarn/Browser/design/icons";
};

}  // namespace quarn
