#pragma once

#include <string_view>

namespace quarn {

// The reader column's type, all derived from the base text size.
struct ReaderTypography {
    static constexpr double minFontSize = 13;
    static constexpr double maxFontSize = 30;
    static constexpr double columnPaddingX = 28;
    static constexpr double columnPaddingY = 32;

    // The size the Smaller and Larger buttons set: one point down or up, within 13 … 30.
    static double smaller(double fontSize);
    static double larger(double fontSize);

    static double columnMaxWidth(double fontSize) { return fontSize * 38; }
    static double titleSize(double fontSize) { return fontSize * 1.7; }
    static double bylineSize(double fontSize) { return fontSize * 0.8; }
    static double lineSpacing(double fontSize) { return fontSize * 0.35; }

    // How a block of a kind is set. Kinds are compared exactly; anything unknown
    // (capitals included) is a paragraph.
    enum class Role { heading, subheading, listItem, quote, preformatted, paragraph };
    struct BlockStyle {
        Role role = Role::paragraph;
        double fontSize = 0;
        double spaceAbove = 0;
        double spaceBelow = 0;
        double lineSpacing = 0;  // extra space between lines; 0 for headings and code
        bool isHeading = false;
    };
    static Role role(std::string_view kind);
    static BlockStyle blockStyle(std::string_view kind, double fontSize);
};

}  // namespace quarn
