#pragma once

#include <gtkmm/label.h>
#include <pango/pango.h>

#include <string>

// Fonts and text styles of the design system's labels. Sizes are in points, which
// are pixels at GTK's scale 1.
namespace quarn::VeruText {

enum class Family { system, serif, monospace, rounded };
enum class Style { primary, secondary, tertiary };

// Text styles of the system font.
inline constexpr double captionSize = 10;
inline constexpr double calloutSize = 12;
inline constexpr double bodySize = 13;
inline constexpr double headlineSize = 13;
inline constexpr double title3Size = 15;
inline constexpr double title2Size = 17;

inline constexpr int regular = PANGO_WEIGHT_NORMAL;
inline constexpr int light = PANGO_WEIGHT_LIGHT;
inline constexpr int medium = PANGO_WEIGHT_MEDIUM;
inline constexpr int semibold = PANGO_WEIGHT_SEMIBOLD;
inline constexpr int bold = PANGO_WEIGHT_BOLD;

struct Font {
    double size = bodySize;
    int weight = regular;
    Family family = Family::system;
    bool italic = false;
    double letterSpacing = 0;  // extra space between letters
    double lineHeight = 0;     // whole line height; 0: the font's own
    bool tabularDigits = false;
};

// New attribute list for the font (caller unrefs).
PangoAttrList* attributes(const Font& font);
PangoFontDescription* description(const Font& font);  // caller frees

void setFont(Gtk::Label& label, const Font& font);
// Secondary and tertiary are classes of the generated style sheet; primary is the
// scope's own text colour.
void setStyle(Gtk::Widget& widget, Style style);

// A colour that stays the same in both schemes (white on an accent fill).
void setFixedColor(Gtk::Label& label, double red, double green, double blue, double alpha = 1);

// A new managed label, left-aligned, in the font and style.
Gtk::Label& label(const std::string& text, const Font& font, Style style = Style::primary);

}  // namespace quarn::VeruText
