#pragma once

#include <gtkmm/widget.h>

#include <optional>

namespace quarn {

class VeruTab;

// Shared by the tabs of one row so that the selection plate glides from the tab
// that was selected to the one that is, when the selection moves inside an animation.
class VeruTabNamespace {
public:
    // The tab whose plate is shown now (the source of the geometry), if any.
    VeruTab* source() const { return source_; }

private:
    friend class VeruTab;
    VeruTab* source_ = nullptr;
};

}  // namespace quarn
