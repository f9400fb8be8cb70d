/*
 * Puts each appearance mode through one applier and reads the outcome back from libadwaita's
 * default style manager, the state that the applier and the test share.
 */
#include "platform/gtk/AdwAppearanceApplier.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>

using namespace quarn;

TEST(AdwAppearanceApplier, ForcesLightOrDarkAndFollowsTheDesktopForSystem) {
    adw_init();
    AdwStyleManager* manager = adw_style_manager_get_default();
    AdwAppearanceApplier applier;

    applier.apply(AppearanceMode::dark);
    EXPECT_EQ(adw_style_manager_get_color_scheme(manager), ADW_COLOR_SCHEME_FORCE_DARK);
    EXPECT_TRUE(adw_style_manager_get_dark(manager));

    applier.apply(AppearanceMode::light);
    EXPECT_EQ(adw_style_manager_get_color_scheme(manager), ADW_COLOR_SCHEME_FORCE_LIGHT);
    EXPECT_FALSE(adw_style_manager_get_dark(manager));

    // Only the scheme is checked: whether the result is dark now depends on the desktop.
    applier.apply(AppearanceMode::system);
    EXPECT_EQ(adw_style_manager_get_color_scheme(manager), ADW_COLOR_SCHEME_DEFAULT);
}
