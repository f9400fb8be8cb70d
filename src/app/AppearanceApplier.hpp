#pragma once

#include "app/AppSettings.hpp"

namespace quarn {

// Sets the colour scheme of the whole application: light, dark, or the
// desktop's own preference for `system`. Main thread only.
class AppearanceApplier {
public:
    virtual ~AppearanceApplier() = default;
    virtual void apply(AppearanceMode mode) = 0;
};

}  // namespace quarn
