#pragma once

#include <adwaita.h>

namespace quarn::test {

// The desktop's light or dark style for one test, as the application follows it.
class ColorSchemeForTest {
public:
    explicit ColorSchemeForTest(AdwColorScheme scheme) { set(scheme); }
    void set(AdwColorScheme scheme) { adw_style_manager_set_color_scheme(style_, scheme); }
    ~ColorSchemeForTest() { adw_style_manager_set_color_scheme(style_, ADW_COLOR_SCHEME_DEFAULT); }

    ColorSchemeForTest(const ColorSchemeForTest&) = delete;
    ColorSchemeForTest& operator=(const ColorSchemeForTest&) = delete;

private:
    AdwStyleManager* style_ = adw_style_manager_get_default();
};

}  // namespace quarn::test
