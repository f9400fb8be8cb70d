#pragma once

namespace quarn {

// Geometry and state rules of one tab of a horizontal tab row (the widget is VeruTab).
struct VeruTabLayout {
    static constexpr double height = 28;
    static constexpr double spacing = 6;
    static constexpr double iconSize = 16;
    static constexpr double pinnedWidth = 36;
    static constexpr double minWidth = 92;
    static constexpr double maxWidth = 210;
    static constexpr double plateRadius = 9;
    static constexpr double titleFontSize = 12.5;
    static constexpr double badgeFontSize = 9;
    static constexpr double closeSymbolSize = 8.5;
    static constexpr double closeButtonSize = 16;
    static constexpr double closePressScale = 0.8;
    static constexpr double accentBarHeight = 2.5;
    static constexpr double accentBarInset = 9;
    static constexpr double accentBarDrop = 3;

    enum class Plate { none, hover, selection };

    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    static double horizontalPadding(bool isPinned) { return isPinned ? 9 : 10; }
    // The tab's width for contents of natural width `contentWidth` (padding excluded):
    // 36 when pinned, else the padded contents kept within 92 … 210.
    static double width(bool isPinned, double contentWidth);
    // The close button shows on an unpinned tab that allows it and has an action,
    // while the tab is selected or hovered.
    static bool showsCloseButton(bool isPinned, bool showsClose, bool hasCloseAction, bool isSelected, bool hovering);
    // Selection wins over hover.
    static Plate plate(bool isSelected, bool hovering);
    // The accent bar, in the tab's coordinates: inset 9 from both sides, 2.5 high, its
    // bottom 3 below the tab's bottom edge.
    static Rect accentBar(double tabWidth, double tabHeight);
};

}  // namespace quarn
