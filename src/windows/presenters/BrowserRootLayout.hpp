#pragma once

#include "app/AppSettings.hpp"

#include <optional>
#include <string>

namespace quarn {

class BrowserWindowState;
struct TabMorph;

// What the root view of a window shows, decided from the window state and the
// settings; the GTK root view only places the pieces.
struct BrowserRootLayout {
    static constexpr double toolbarHeight = 46;
    static constexpr double tabStripHeight = 36;
    static constexpr double rightPanelWidth = 372;
    static constexpr double splitPaneMinimumWidth = 260;
    static constexpr double toastDurationSeconds = 3.5;
    static constexpr double toastBottomPadding = 22;

    // What fills the content area: split needs both a selected tab and a partner.
    enum class Content { split, singleTab, empty };

    static bool sidebarShown(const BrowserWindowState& state);
    static bool rightPanelShown(const BrowserWindowState& state);
    // The toolbar, the tab strip place and the divider; all go in focus mode.
    static bool chromeShown(const BrowserWindowState& state);
    static bool tabStripShown(const BrowserWindowState& state, const AppSettings& settings);
    // Space before the toolbar's first control. The window buttons are
    // widgets of the toolbar row itself and take their own room, on whichever
    // side the desktop puts them, so the inset is the same in every case.
    static constexpr double toolbarLeadingInset = 10;
    static double sidebarTopInset(bool isFullScreen);
    static Content content(const BrowserWindowState& state);
    // The morph veil shows only for a morph of the selected tab.
    static bool showsMorphVeil(const BrowserWindowState& state);
    // The end of a veil's animation clears the morph it was built for, never a newer one.
    static void morphVeilFinished(BrowserWindowState& state, const TabMorph& shown);
    // In focus mode with distractions hidden only failures are shown.
    static bool toastHidden(bool focusMode, bool focusHidesDistractions, const std::optional<std::string>& toast);
    static bool toastHidden(const BrowserWindowState& state, const AppSettings& settings);
    static bool isPrivate(const BrowserWindowState& state);
    // The system dismissed the sheet (or its window went): the window names
    // no sheet and no bookmark being edited.
    static void sheetDismissed(BrowserWindowState& state);
    // The empty state's button.
    static void newTabFromEmptyState(BrowserWindowState& state);
};

}  // namespace quarn
