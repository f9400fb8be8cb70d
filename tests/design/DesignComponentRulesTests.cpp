/*
 * Checks the calculations behind the design components: sizes, clamping, state choices and label
 * texts. These are called as plain functions on numbers and strings, with no window and no main
 * loop. Times and motion settings go in as arguments, so the results do not depend on the
 * machine's clock or its desktop settings. Many tests walk a table of cases and add the input to
 * the failure message, which tells the failing row from its neighbours. The tests share no state
 * and can run in any order.
 */
#include "design/ReaderTheme.hpp"
#include "design/ReaderTypography.hpp"
#include "design/ReadingProgress.hpp"
#include "design/Veru.hpp"
#include "design/VeruAppearTiming.hpp"
#include "design/VeruCommandItem.hpp"
#include "design/VeruCommandPaletteRules.hpp"
#include "design/VeruGlyphLetter.hpp"
#include "design/VeruProgress.hpp"
#include "design/VeruSearchFieldMetrics.hpp"
#include "design/VeruTabLayout.hpp"
#include "design/VeruToastMessage.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace quarn;

// An unpinned width is the content plus 20, held between 92 and 210. The rows 72 and 190 sit
// exactly on the limits: 72 + 20 = 92 and 190 + 20 = 210.
TEST(VeruTabLayout, WidthsPaddingAndAccentBar) {
    const struct {
        bool pinned;
        double content;
        double width;
    } cases[] = {
        {true, 0, 36},      {true, 500, 36},    // pinned: 36 whatever the title
        {false, 0, 92},     {false, 72, 92},    // an empty title is still 92 wide
        {false, 100, 120},  {false, 190, 210},  // content plus 10 on each side
        {false, 1000, 210},                     // a long title stops at 210
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(VeruTabLayout::width(c.pinned, c.content), c.width) << c.pinned << " " << c.content;
    }
    // The paddings agree with the widths above: a pinned tab of 36 less 9 on each side leaves 18,
    // and an unpinned one adds 10 twice to its content.
    EXPECT_EQ(VeruTabLayout::horizontalPadding(true), 9);
    EXPECT_EQ(VeruTabLayout::horizontalPadding(false), 10);

    // 9 in from each side, its bottom 3 below the tab's bottom edge; 18 wide on a pinned tab.
    EXPECT_EQ(VeruTabLayout::accentBar(120, 28), (VeruTabLayout::Rect{9, 28.5, 102, 2.5}));
    // The bar gives up 9 on each side: 36 - 18 = 18 here and 120 - 18 = 102 above. Its y plus its
    // height, 28.5 + 2.5 = 31, is where the 3 below the 28 high tab comes from.
    EXPECT_EQ(VeruTabLayout::accentBar(36, 28).width, 18);
}

TEST(VeruTabLayout, CloseButtonAndPlateFollowTheStateTable) {
    using P = VeruTabLayout::Plate;
    // In these rows the button needs an unpinned tab, permission, an action, and either selection
    // or hover. Each of the last three rows breaks one of the first three conditions while the tab
    // is both selected and hovered, so a dropped condition shows up as a failure in its own row.
    const struct {
        bool pinned, showsClose, hasAction, selected, hovering;
        bool close;
        P plate;
    } cases[] = {
        {false, true, true, true, false, true, P::selection},    // selected without hover
        {false, true, true, false, true, true, P::hover},        // hovered
        {false, true, true, false, false, false, P::none},       // neither
        {false, true, true, true, true, true, P::selection},     // selection wins over hover
        {false, false, true, true, true, false, P::selection},   // close not allowed
        {false, true, false, true, true, false, P::selection},   // no close action
        {true, true, true, true, true, false, P::selection},     // pinned never
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VeruTabLayout::showsCloseButton(c.pinned, c.showsClose, c.hasAction, c.selected, c.hovering), c.close);
        // The plate takes selection and hover alone, so a tab that may not show a close button
        // still shows that it is selected.
        EXPECT_EQ(VeruTabLayout::plate(c.selected, c.hovering), c.plate);
    }
}

TEST(VeruProgress, LineWidthsAndRingTrim) {
    // NaN compares false with everything, so an ordinary minimum and maximum may let it through.
    // It has to be turned into 0 before it reaches a width.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fill is progress times width, with progress held to 0 … 1 and the result no smaller than
    // 6 × thickness. For 0.01 on a width of 100 the share is 1, so the minimum of 6 × 2 = 12 wins.
    const struct {
        double progress, thickness, width, fill;
    } line[] = {
        {0, 3, 300, 18},     // at least 6 × thickness
        {0.5, 3, 300, 150},  //
        {1, 3, 300, 300},    //
        {1.3, 3, 300, 300},  // above 1 fills exactly
        {-2, 3, 300, 18},    //
        {0.01, 2, 100, 12},  //
        {nan, 3, 300, 18},   // not a number counts as 0
    };
    for (const auto& c : line) {
        EXPECT_DOUBLE_EQ(VeruProgress::lineFillWidth(c.progress, c.thickness, c.width), c.fill) << c.progress;
    }
    // No value and 0.0 are different inputs: the first draws a fixed quarter of the ring, the
    // second the smallest visible piece, 0.02. Values outside 0 … 1 land on 0.02 and 1.
    const struct {
        std::optional<double> progress;
        double trim;
    } ring[] = {{std::nullopt, 0.25}, {0.0, 0.02}, {0.01, 0.02}, {0.5, 0.5}, {1.0, 1.0}, {7.0, 1.0}, {-1.0, 0.02}};
    for (const auto& c : ring) EXPECT_DOUBLE_EQ(VeruProgress::ringTrim(c.progress), c.trim);
}

TEST(VeruProgress, IndeterminateSegmentMovesInStepWithTheClock) {
    // Phase 0: the segment lies wholly before the leading edge; it leaves past the trailing edge.
    auto at = [](double t) { return VeruProgress::indeterminateSegment(t, 200); };
    EXPECT_DOUBLE_EQ(at(0).x, -60);
    EXPECT_DOUBLE_EQ(at(0).width, 60);
    // One pass takes 1.4 seconds, so 0.7 is phase 0.5. The segment is 0.3 of the track, 60 of 200,
    // and travels 1.3 track widths: 260 × 0.5 - 60 = 70.
    EXPECT_NEAR(at(0.7).x, 1.3 * 200 * 0.5 - 60, 1e-9);
    EXPECT_NEAR(at(1.4 * 1000 + 0.7).x, at(0.7).x, 1e-6) << "periodic";
    // Just before the phase wraps, the right end is near 260 and the left end near 200, the
    // track's own end. The segment is then out of sight, so its jump back to -60 cannot be seen.
    EXPECT_NEAR(at(1.3999).x + at(1.3999).width, 1.3 * 200, 0.1) << "ends at the trailing edge";

    using namespace std::chrono;
    const system_clock::time_point reference = system_clock::time_point(seconds(978307200));
    EXPECT_DOUBLE_EQ(VeruProgress::secondsSinceReferenceDate(reference), 0);
    // Fractions of a second must survive the conversion. Whole seconds would make the segment and
    // the spinner move in jumps.
    EXPECT_DOUBLE_EQ(VeruProgress::secondsSinceReferenceDate(reference + milliseconds(1500)), 1.5);

    // Any one of the three settings is enough to stop the sliding. The spinner further down
    // follows a different rule.
    EXPECT_TRUE(VeruProgress::slides(MotionPolicy{}));
    EXPECT_FALSE(VeruProgress::slides(MotionPolicy{.reduceMotion = true}));
    EXPECT_FALSE(VeruProgress::slides(MotionPolicy{.lowPower = true}));
    EXPECT_FALSE(VeruProgress::slides(MotionPolicy{.isBackground = true}));
}

TEST(VeruProgress, TheSpinnerTurnsInStepWithTheClockUnlessMotionIsReduced) {
    // One turn takes one second, so the result is the part of the time above the next lower whole
    // number. For -0.25 that number is -1, which gives 0.75 and keeps the direction of turning the
    // same before and after zero. Times that are not finite give 0.
    struct Case {
        double seconds;
        double turn;
    };
    const Case cases[] = {
        {0, 0}, {0.25, 0.25}, {1.5, 0.5}, {3600 + 0.75, 0.75}, {-0.25, 0.75}, {1e9 + 0.5, 0.5},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(VeruProgress::spinnerTurn(c.seconds), c.turn, 1e-6) << c.seconds;
    // Taking -1e-18 minus its floor of -1 gives a sum that rounds to exactly 1.0 in a double. The
    // result must stay below 1, so this rounding needs handling of its own.
    EXPECT_GE(VeruProgress::spinnerTurn(-1e-18), 0) << "never a whole turn or more";
    EXPECT_LT(VeruProgress::spinnerTurn(-1e-18), 1) << "never a whole turn or more";

    EXPECT_TRUE(VeruProgress::spins(MotionPolicy{}));
    EXPECT_FALSE(VeruProgress::spins(MotionPolicy{.reduceMotion = true}));
    // Low power and background stop the sliding line but not the spinner; reduced motion stops
    // both.
    EXPECT_TRUE(VeruProgress::spins(MotionPolicy{.lowPower = true})) << "work still shows as going on";
    EXPECT_TRUE(VeruProgress::spins(MotionPolicy{.isBackground = true}));
}

TEST(VeruProgress, AccessibilityLabelAndValue) {
    EXPECT_EQ(VeruProgress::accessibilityLabel(""), "Loading");
    EXPECT_EQ(VeruProgress::accessibilityLabel("Downloading"), "Downloading");
    // The percentage is cut toward zero, but 0.29 × 100 comes out just under 29 in a double and a
    // bare cut would say 28. The allowance for this must be small enough to leave 99.9 at 99.
    // Unlike the line width, the text is not clamped, so 1.3 reads 130 %. A missing value and one
    // that is not finite both give an empty text.
    const struct {
        std::optional<double> progress;
        const char* value;
    } cases[] = {
        {std::nullopt, ""},
        {0.429, "42 %"},
        {0.0, "0 %"},
        {0.999, "99 %"},  // truncated, never rounded up
        {0.29, "29 %"},   // 28.999… × 100 still reads 29
        {1.0, "100 %"},
        {1.3, "130 %"},
        {-0.015, "-1 %"},  // toward zero
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(VeruProgress::accessibilityValue(c.progress), c.value);
}

TEST(VeruToastMessage, SymbolFromKindElseFromWording) {
    const struct {
        const char* text;
        const char* symbol;
    } wording[] = {
        {"The PDF could not be saved.", "exclamationmark.circle"},
        {"Added to Reading List", "checkmark.circle"},
        {"Navigation blocked", "exclamationmark.circle"},
        {"NAVIGATION BLOCKED", "exclamationmark.circle"},  // judged on the lower-cased text
        {"Opération impossible", "exclamationmark.circle"},
        {"Le fichier n\u2019a pas été enregistré", "exclamationmark.circle"},
        {"Le fichier n'a pas été enregistré", "checkmark.circle"},  // ASCII apostrophe: not recognised
        {"Pop-up BLOQUÉ", "exclamationmark.circle"},
        {"", "checkmark.circle"},
    };
    // The static function and a message built from text alone must agree, since both judge the
    // same wording.
    for (const auto& c : wording) {
        EXPECT_EQ(VeruToastMessage::symbolName(c.text), c.symbol) << c.text;
        EXPECT_EQ(VeruToastMessage(c.text).symbolName(), c.symbol) << c.text;
    }
    // An explicit kind wins over the wording, in any language.
    EXPECT_EQ(VeruToastMessage::failure("Das Lesezeichen wurde nicht gespeichert").symbolName(), "exclamationmark.circle");
    EXPECT_TRUE(VeruToastMessage::failure("Das Lesezeichen wurde nicht gespeichert").isFailure());
    // The text holds words from the failing rows above, so the check mark can come only from the
    // explicit kind.
    EXPECT_EQ(VeruToastMessage::success("Unblocked: could not be happier").symbolName(), "checkmark.circle");
    EXPECT_FALSE(VeruToastMessage("Saved").isFailure());
}

TEST(VeruCommandPaletteRules, SelectionClampsWithoutWrapping) {
    // The step is added first and the sum is clamped afterwards: 7 - 1 = 6 becomes 2 with three
    // items, where clamping first would give 1. In the same way -3 + 1 = -2 becomes 0. The count
    // is unsigned, so an empty list must be dealt with before count - 1 is formed.
    const struct {
        int selection, delta;
        size_t count;
        int moved;
    } moves[] = {
        {0, 1, 0, 0},  {0, -1, 0, 0},   // no items: always 0
        {4, 1, 5, 4},  {0, -1, 5, 0},   // no wrap at either end
        {1, 1, 5, 2},  {2, -1, 5, 1},   //
        {7, 1, 3, 2},  {7, -1, 3, 2},   // an out-of-range selection comes back into range
        {-3, 1, 3, 0}, {-3, -1, 3, 0},  //
    };
    for (const auto& m : moves) {
        EXPECT_EQ(VeruCommandPaletteRules::moved(m.selection, m.delta, m.count), m.moved)
            << m.selection << " " << m.delta << " " << m.count;
    }
    // Running a row does not clamp as moving does: a selection outside the list runs nothing, so a
    // stale index cannot start a neighbouring command. The sign has to be checked before comparing
    // with the unsigned count, where -1 would turn into a huge number.
    EXPECT_EQ(VeruCommandPaletteRules::rowToRun(0, 0), std::nullopt);  // Return with nothing selected
    EXPECT_EQ(VeruCommandPaletteRules::rowToRun(7, 3), std::nullopt);
    EXPECT_EQ(VeruCommandPaletteRules::rowToRun(-1, 3), std::nullopt);
    EXPECT_EQ(VeruCommandPaletteRules::rowToRun(2, 3), 2u);

    // An empty subtitle must leave no trailing comma. The shortcut text is not part of the label.
    EXPECT_EQ((VeruCommandItem{"a", "globe", "Example", "", ""}.accessibilityLabel()), "Example");
    EXPECT_EQ((VeruCommandItem{"a", "globe", "Example", "example.com", "⌘L"}.accessibilityLabel()),
              "Example, example.com");
}

TEST(VeruGlyphLetter, FirstCharacterUpperCased) {
    // The unit is what a reader sees as one character, not a byte or a code point. Taking one code
    // point would lose the accent of the decomposed é and split the joined emoji. Upper-casing
    // keeps the form of the input: a decomposed letter stays decomposed.
    const struct {
        const char* fallback;
        const char* letter;
    } cases[] = {
        {"example.com", "E"},
        {"\u00e9cole.fr", "\u00c9"},          // é (precomposed)
        {"e\u0301cole.fr", "E\u0301"},        // e + combining acute: one whole character
        {"\U0001F600 smile", "\U0001F600"},   // emoji, no upper case
        {"\U0001F469\u200D\U0001F4BB dev", "\U0001F469\u200D\U0001F4BB"},  // a joined emoji stays whole
        {"42 things", "4"},
        {"z", "Z"},
        {"#tag", "#"},
        {"a\u200D\U0001F4BB", "A\u200D"},  // a joiner after a letter belongs to it
        {"\r\nnext", "\r\n"},               // a line break is one character
        {" space", " "},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(VeruGlyphLetter::letter(c.fallback), c.letter) << c.fallback;
    // A 32-point glyph clips at 7.04; a 20-point site icon at 4.4 with a tile radius of 5.
    EXPECT_DOUBLE_EQ(VeruGlyphLetter::clipRadius(32), 7.04);
    // The clip radius is 0.22 of the size and the tile radius is a quarter of it here: 20 × 0.22 =
    // 4.4 and 20 / 4 = 5.
    EXPECT_DOUBLE_EQ(VeruGlyphLetter::clipRadius(20), 4.4);
    EXPECT_DOUBLE_EQ(VeruGlyphLetter::tileRadius(20), 5);
}

TEST(VeruAppearTiming, DelaysAndLift) {
    // Each place in the order adds 0.045 seconds, up to ten places: 3 gives 0.135, while 10 and 25
    // both give 0.45. A negative order counts as 0.
    const struct {
        int order;
        double delay;
    } cases[] = {{0, 0}, {1, 0.045}, {3, 0.135}, {10, 0.45}, {25, 0.45}, {-2, 0}};
    for (const auto& c : cases) EXPECT_NEAR(VeruAppearTiming::delay(c.order), c.delay, 1e-12) << c.order;
    EXPECT_EQ(VeruAppearTiming::offset(MotionPolicy{}), 14);
    EXPECT_EQ(VeruAppearTiming::offset(MotionPolicy{.reduceMotion = true}), 0);
    EXPECT_EQ(VeruAppearTiming::animation(MotionPolicy{.reduceMotion = true}), MotionAnimation::easeOut(0.16));
}

TEST(VeruSearchFieldMetrics, PaddingAndRadius) {
    EXPECT_DOUBLE_EQ(VeruSearchFieldMetrics::horizontalPadding(30), 10.2);
    // The radius is optional so that "none given", which rounds to half the height, stays apart
    // from an explicit 0.
    EXPECT_DOUBLE_EQ(VeruSearchFieldMetrics::cornerRadius(30, std::nullopt), 15);
    EXPECT_DOUBLE_EQ(VeruSearchFieldMetrics::cornerRadius(50, 0.0), 0);  // the palette's square field
}

TEST(ReaderTypography, SizesFromTheBaseSize) {
    // The sizes scale with the base: title 1.7 × 18 = 30.6, byline 0.8 × 18 = 14.4, column 38 × 18
    // = 684. In the table, headings take 1.3 and subheadings 1.1, preformatted text takes 0.75,
    // and running text has line spacing of 0.35 × 18 = 6.3.
    const double f = 18;
    EXPECT_DOUBLE_EQ(ReaderTypography::titleSize(f), 30.6);
    EXPECT_DOUBLE_EQ(ReaderTypography::bylineSize(f), 14.4);
    EXPECT_DOUBLE_EQ(ReaderTypography::columnMaxWidth(f), 684);
    const struct {
        const char* kind;
        ReaderTypography::Role role;
        double size, above, below, lineSpacing;
        bool heading;
    } cases[] = {
        {"h1", ReaderTypography::Role::heading, 23.4, 20, 8, 0, true},
        {"h2", ReaderTypography::Role::heading, 23.4, 20, 8, 0, true},
        {"h3", ReaderTypography::Role::subheading, 19.8, 14, 6, 0, true},
        {"li", ReaderTypography::Role::listItem, 18, 0, 6, 6.3, false},
        {"quote", ReaderTypography::Role::quote, 18, 8, 8, 6.3, false},
        {"pre", ReaderTypography::Role::preformatted, 13.5, 8, 8, 0, false},
        {"p", ReaderTypography::Role::paragraph, 18, 0, 13.5, 6.3, false},
        {"figure", ReaderTypography::Role::paragraph, 18, 0, 13.5, 6.3, false},  // unknown kinds read as text
        {"H1", ReaderTypography::Role::paragraph, 18, 0, 13.5, 6.3, false},      // kinds are case-sensitive
    };
    for (const auto& c : cases) {
        const auto s = ReaderTypography::blockStyle(c.kind, f);
        EXPECT_EQ(s.role, c.role) << c.kind;
        EXPECT_NEAR(s.fontSize, c.size, 1e-9) << c.kind;
        EXPECT_EQ(s.spaceAbove, c.above) << c.kind;
        EXPECT_NEAR(s.spaceBelow, c.below, 1e-9) << c.kind;
        EXPECT_NEAR(s.lineSpacing, c.lineSpacing, 1e-9) << c.kind;
        EXPECT_EQ(s.isHeading, c.heading) << c.kind;
    }
    // The size buttons move one point within 13 … 30.
    const struct {
        // The step comes before the clamp: from 40, one smaller is 39, which becomes 30 and not
        // 29. From 5, one larger is 6, which becomes 13.
        double from, smaller, larger;
    } steps[] = {{18, 17, 19}, {13, 13, 14}, {30, 29, 30}, {40, 30, 30}, {5, 13, 13}};
    for (const auto& s : steps) {
        EXPECT_EQ(ReaderTypography::smaller(s.from), s.smaller) << s.from;
        EXPECT_EQ(ReaderTypography::larger(s.from), s.larger) << s.from;
    }
}

TEST(ReaderTheme, RawTextsTitlesAndSchemes) {
    EXPECT_EQ(readerThemeFromRaw("auto"), ReaderTheme::automatic);
    EXPECT_EQ(readerThemeFromRaw("paper"), ReaderTheme::paper);
    EXPECT_EQ(readerThemeFromRaw("dark"), ReaderTheme::dark);
    // Matching is exact, including case and spaces. The two functions differ on purpose: one
    // reports that a text is unknown, the other still gives the view a theme to draw with.
    for (const char* other : {"Dark", "sepia", "", " paper"}) {
        EXPECT_EQ(readerThemeFromRaw(other), std::nullopt) << other;  // the menu shows no entry chosen
        EXPECT_EQ(effectiveReaderTheme(other), ReaderTheme::automatic) << other;
    }
    // The round trip over the whole list catches a theme that was added without a raw text or
    // without the way back.
    for (ReaderTheme t : allReaderThemes) EXPECT_EQ(readerThemeFromRaw(rawValue(t)), t);
    EXPECT_EQ(readerThemeTitle(ReaderTheme::automatic), "Automatic");
    EXPECT_EQ(readerThemeTitle(ReaderTheme::paper), "Paper");
    EXPECT_EQ(readerThemeTitle(ReaderTheme::dark), "Dark");
    EXPECT_EQ(readerThemeScheme(ReaderTheme::automatic), std::nullopt);
    EXPECT_EQ(readerThemeScheme(ReaderTheme::paper), ColorScheme::light);
    EXPECT_EQ(readerThemeScheme(ReaderTheme::dark), ColorScheme::dark);
    // Paper is checked in its dark variant and dark in its light one, because a chosen theme has
    // to keep its colour in a window of the other scheme.
    EXPECT_EQ(readerThemeBackground(ReaderTheme::paper).dark, (Rgba{0.976, 0.957, 0.918}));
    EXPECT_EQ(readerThemeBackground(ReaderTheme::dark).light, Veru::obsidian);
    EXPECT_EQ(readerThemeBackground(ReaderTheme::automatic), Veru::background);
}

TEST(ReadingProgress, MeasureAndWriteBack) {
    // The arguments are the content's top offset, its height and the view's height. An offset of
    // -100 with 1500 in 500 gives 100 / (1500 - 500) = 0.1. With 1 point or less to scroll the
    // result is 0, which also avoids dividing by zero.
    EXPECT_EQ(ReadingProgress::measure(0, 500, 500), 0);       // nothing to scroll
    EXPECT_EQ(ReadingProgress::measure(-0.5, 501, 500), 0);    // 1 point or less
    EXPECT_EQ(ReadingProgress::measure(-100, 1500, 500), 0.1);
    EXPECT_EQ(ReadingProgress::measure(-1000, 1500, 500), 1);  // the very end
    EXPECT_EQ(ReadingProgress::measure(-1200, 1500, 500), 1);  // overscroll
    EXPECT_EQ(ReadingProgress::measure(40, 1500, 500), 0);     // pulled down past the top

    // The new value comes first, the stored one second. Differences of 0.002 and 0.0029 are
    // dropped and 0.0035 is written, which saves writes while scrolling. The two ends are exempt,
    // or a slow scroll could leave the stored value just short of 0 or 1.
    EXPECT_FALSE(ReadingProgress::shouldWrite(0.502, 0.5));
    EXPECT_FALSE(ReadingProgress::shouldWrite(0.5029, 0.5));
    EXPECT_TRUE(ReadingProgress::shouldWrite(0.5035, 0.5));
    EXPECT_TRUE(ReadingProgress::shouldWrite(0, 0.001));  // exactly 0 always
    EXPECT_TRUE(ReadingProgress::shouldWrite(1, 0.999));  // exactly 1 always
}
