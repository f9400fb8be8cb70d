#pragma once

#include "app/AppearanceApplier.hpp"

namespace quarn {

// Applies the appearance through libadwaita's style manager, which follows
// the desktop's colour scheme (the settings portal) when none is forced.
// Needs GTK and libadwaita set up (adw_init); main thread only.
class AdwAppearanceApplier : public AppearanceApplier {
public:
    void apply(AppearanceMode mode) override;
};

}  // namespace quarn
