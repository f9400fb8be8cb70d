#pragma once

#include "tabs/DownloadItem.hpp"

#include <string>
#include <vector>

namespace quarn {

// What one row of the downloads list shows for its item: symbol and tint,
// progress bar, status line, action buttons and context menu. Headless, so
// that every state is checked without GTK.
struct DownloadRowContent {
    enum class Tint { secondary, orange, accent };
    // The manager's operations a row offers.
    enum class Action { pause, resume, cancel, reveal, remove, open };

    struct Button {
        std::string symbol;
        std::string label;
        Action action;
        bool enabled = true;

        bool operator==(const Button&) const = default;
    };

    struct MenuItem {
        std::string title;
        Action action;
        bool enabled = true;

        bool operator==(const MenuItem&) const = default;
    };

    std::string symbol;
    Tint tint = Tint::secondary;
    std::string filename;
    bool showsBar = false;
    double barFraction = 0;
    std::string barAccessibility;
    std::string status;
    std::vector<Button> actionButtons;
    std::vector<MenuItem> menu;

    bool operator==(const DownloadRowContent&) const = default;

    // Asks the file system whether the item's file exists (for the enabled rules).
    static DownloadRowContent make(const DownloadItem& item);

    static std::string symbolName(const DownloadItem& item);
    static Tint symbolTint(const DownloadItem& item);
    // Byte counts, state texts and the " · host" suffix; a failure shows its message alone.
    static std::string statusLine(const DownloadItem& item, bool fileExists);
    static std::vector<Button> buttons(const DownloadItem& item, bool fileExists, bool canResume);
    static std::vector<MenuItem> menuItems(const DownloadItem& item, bool fileExists);
    // The fraction clamped to 0…1 (NaN as 0).
    static double barValue(double fraction);
    // "42 %": the whole percent of the clamped fraction.
    static std::string barAccessibilityValue(double fraction);

    // The labels shared by buttons and menu items.
    static std::string revealLabel();
    static std::string removeLabel();
    static std::string openLabel();
};

}  // namespace quarn
