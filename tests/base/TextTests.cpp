#include "base/Text.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <random>

namespace text = quarn::text;

namespace {
// Written with escapes so that no editor normalises them.
const std::string kComposedE = "\xC3\xA9";          // é U+00E9
const std::string kDecomposedE = "e\xCC\x81";       // e + U+0301
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👨‍👩‍👧
const std::string kFlag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // 🇩🇪
const std::string kThumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // 👍🏽
}  // namespace

TEST(Text, NormalisesToComposedAndDecomposedForms) {
    EXPECT_EQ(text::nfc(kDecomposedE), kComposedE);
    EXPECT_EQ(text::nfd(kComposedE), kDecomposedE);
    EXPECT_EQ(text::nfc("caf" + kDecomposedE + "!"), "caf" + kComposedE + "!");
    EXPECT_EQ(text::nfc("plain"), "plain");
    EXPECT_EQ(text::nfc(""), "");
    // Hangul jamo compose to one syllable.
    EXPECT_EQ(text::nfc("\xE1\x84\x80\xE1\x85\xA1"), "\xEA\xB0\x80");
}

TEST(Text, CountsAndCutsWholeCharacters) {
    struct Case {
        std::string text;
        size_t graphemes;
        size_t utf16;
    } cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {kComposedE, 1, 1},
        {kDecomposedE, 1, 2},
        {kFamily, 1, 8},
        {kFlag + kFlag, 2, 8},
        {kThumb + "x", 2, 5},
        {"a\r\nb", 3, 4},
        {"\xE0\xA4\xA8\xE0\xA4\xBF", 1, 2},  // Devanagari "ni": consonant + vowel sign
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::graphemeCount(c.text), c.graphemes) << c.text;
        EXPECT_EQ(text::graphemes(c.text).size(), c.graphemes) << c.text;
        EXPECT_EQ(text::utf16Length(c.text), c.utf16) << c.text;
    }

    std::string mixed = "a" + kFamily + kDecomposedE + "z";
    EXPECT_EQ(text::prefixGraphemes(mixed, 0), "");
    EXPECT_EQ(text::prefixGraphemes(mixed, 1), "a");
    EXPECT_EQ(text::prefixGraphemes(mixed, 2), "a" + kFamily);
    EXPECT_EQ(text::prefixGraphemes(mixed, 3), "a" + kFamily + kDecomposedE);
    EXPECT_EQ(text::prefixGraphemes(mixed, 99), mixed);
}

// ASCII text is cut without the break iterator: one cluster per character, CR LF
// kept together, as the iterator cuts it.
TEST(Text, AsciiTextIsCutAsTheBreakIteratorCutsIt) {
    struct Case {
        std::string text;
        std::vector<std::string_view> pieces;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", {"1", "2", "7", ".", "0", ".", "0", ".", "1"}},
        {"a\r\nb", {"a", "\r\n", "b"}},
        {"\r\r\n\n", {"\r", "\r\n", "\n"}},
        {"\n\r", {"\n", "\r"}},
        {"\r", {"\r"}},
        {std::string("x\0\ty\x7F", 5), {"x", std::string_view("\0", 1), "\t", "y", "\x7F"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::graphemes(c.text), c.pieces) << c.text;
        EXPECT_EQ(c.pieces.size(), text::graphemeCountByBreakIterator(c.text)) << c.text;
    }
    EXPECT_EQ(text::prefixGraphemes("a\r\nb", 2), "a\r\n");
    EXPECT_EQ(text::prefixFittingBytes("a\r\nb", 2), "a");
    EXPECT_EQ(text::prefixFittingBytes("a\r\nb", 3), "a\r\n");
}

// The count takes a fast path around ICU's break iterator; it must agree with
// the iterator on every text, above all where clusters join across characters.
TEST(Text, FastCountAgreesWithTheBreakIterator) {
    struct Case {
        const char* name;
        std::string text;
        size_t graphemes;
    } cases[] = {
        {"ASCII", "plain text, 1 line", 18},
        {"CRLF, lone CR, lone LF", "a\r\nb\rc\nd\r\n\r\n", 9},
        {"CR then a mark", "a\r\xCC\x81", 3},
        {"controls around marks", "\t\xCC\x81\x01x\x7F\xCC\x81", 6},
        {"combining marks", "a\xCC\x8A" "e\xCC\x81" "o\xCC\x88\xCC\x81" "n\xCC\x83 ", 5},
        {"a leading mark", "\xCC\x81" "abc", 4},
        {"marks only", "\xCC\x81\xCC\x81", 1},
        {"emoji ZWJ sequences", kFamily + " " + kFamily + kFamily + "x", 5},
        {"ZWJ without a pictograph after it", "a\xE2\x80\x8D" "b \xF0\x9F\x91\xA8\xE2\x80\x8D", 4},
        {"skin tone modifiers", kThumb + kThumb + " " + kThumb, 4},
        {"flags, odd regional indicators", kFlag + kFlag + "\xF0\x9F\x87\xA9" "a" + kFlag, 5},
        {"Hangul syllables", "\xEA\xB0\x80\xEA\xB0\x81 \xED\x95\x9C", 4},
        {"Hangul jamo L V T", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8" "\xE1\x84\x80\xE1\x85\xA1", 2},
        {"syllable LV then jamo T", "\xEA\xB0\x80\xE1\x86\xA8\xEA\xB0\x80", 2},
        {"Devanagari conjunct", "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF a", 3},
        {"Devanagari vowel signs", "\xE0\xA4\xA8\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA4\xBE", 2},
        {"prepended concatenation mark", "\xD8\x80" "12 \xD8\x80", 4},
        {"CJK", "\xE6\xB5\x8F\xE8\xA7\x88\xE5\x99\xA8\xE3\x80\x82", 4},
        {"ill-formed bytes", "a\xFF\xC3(\xE2\x82" "b\xCC\x81\x80", 7},
        {"a zero byte", std::string("a\0\xCC\x81", 4), 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::graphemeCountByBreakIterator(c.text), c.graphemes) << c.name;
        EXPECT_EQ(text::graphemeCount(c.text), c.graphemes) << c.name;
    }

    // Long mixtures, where the fast path switches between its own count and the
    // iterator's many times. The seed is fixed, so each run checks the same texts.
    const std::string pieces[] = {"a",  "Z",  " ",  "\r",  "\n", "\t",  "\xCC\x81", "\xE2\x80\x8D",
                                  kFamily, kThumb, "\xF0\x9F\x87\xA9", "\xEA\xB0\x80", "\xE1\x84\x80",
                                  "\xE1\x85\xA1", "\xE1\x86\xA8", "\xE0\xA4\x95", "\xE0\xA5\x8D",
                                  "\xE0\xA4\xBF", "\xD8\x80", "\xE6\xB5\x8F", "\xF0\x9F\x91\x8D",
                                  "\xE2\x9D\xA4\xEF\xB8\x8F", "\xFF", "\xE2\x82"};
    std::mt19937 random(20261216);
    for (int round = 0; round < 3000; ++round) {
        std::string mixture;
        // A few long ones, where complex text runs for kilobytes.
        const size_t length = round % 100 == 0 ? 2000 + random() % 2000 : random() % 120;
        for (size_t i = 0; i < length; ++i) {
            // Mostly letters and spaces, as in page text, with the hard cases mixed in.
            const size_t pick = random() % 3 == 0 ? random() % std::size(pieces) : random() % 3;
            mixture += pieces[pick];
        }
        ASSERT_EQ(text::graphemeCount(mixture), text::graphemeCountByBreakIterator(mixture)) << mixture;
    }
}

TEST(Text, CutsToAByteBudgetWithoutSplittingACharacter) {
    std::string mixed = "a" + kFamily + kDecomposedE + "z";  // 1 + 18 + 3 + 1 bytes
    struct Case {
        size_t budget;
        std::string expected;
    } cases[] = {
        {0, ""},
        {1, "a"},
        {18, "a"},
        {19, "a" + kFamily},
        {21, "a" + kFamily},
        {22, "a" + kFamily + kDecomposedE},
        {23, mixed},
        {100, mixed},
    };
    for (const auto& c : cases) EXPECT_EQ(text::prefixFittingBytes(mixed, c.budget), c.expected) << c.budget;
}

TEST(Text, MapsCase) {
    EXPECT_EQ(text::toUpper("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_EQ(text::toLower("\xC3\x89" "COLE"), kComposedE + "cole");
    EXPECT_EQ(text::toLower("\xCE\xA3\xCE\x91"), "\xCF\x83\xCE\xB1");  // ΣΑ -> σα
    EXPECT_EQ(text::foldCase("Stra\xC3\x9F" "e"), "strasse");
    EXPECT_EQ(text::foldCase("HELLO"), text::foldCase("hello"));
    // Locale-independent: the Turkish dotless i rules do not apply.
    EXPECT_EQ(text::toLower("I"), "i");
}

TEST(Text, FoldsForMatchingInEveryLocale) {
    const std::pair<const char*, const char*> cases[] = {
        {"Caf\xC3\xA9", "cafe"},
        {"CAFE\xCC\x81", "cafe"},                              // decomposed accent
        {"\xEF\xBC\xA3\xEF\xBC\xA1\xEF\xBC\xA6\xEF\xBC\xA5", "cafe"},  // full-width letters
        {"\xEF\xBD\xB6\xEF\xBE\x9E", "\xE3\x82\xAB"},          // half-width katakana ga -> ka
        {"Stra\xC3\x9F" "e", "strasse"},
        {"\xC3\x85ngstr\xC3\xB6m", "angstrom"},
        {"\xC3\xB8", "\xC3\xB8"},                                  // a letter of its own, not an o with a mark
        {"\xE6\x9D\xB1\xE4\xBA\xAC 2024", "\xE6\x9D\xB1\xE4\xBA\xAC 2024"},
        {"", ""},
    };
    for (const auto& [input, folded] : cases) EXPECT_EQ(text::foldForMatching(input), folded) << input;
    // Pure ASCII takes a short way; with one accented letter after it, the same
    // characters go the whole way. Both must agree on every ASCII character.
    for (int c = 0; c < 0x80; ++c) {
        const std::string ascii(1, static_cast<char>(c));
        EXPECT_EQ(text::foldForMatching(ascii + "\xC3\x89"), text::foldForMatching(ascii) + "e") << c;
    }
    // No Turkish dotless-i rule, whatever the default locale.
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr_TR"), status);
    EXPECT_EQ(text::foldForMatching("ISTANBUL"), "istanbul");
    icu::Locale::setDefault(previous, status);
}

TEST(Text, TrimsWhitespace) {
    struct Case {
        std::string input;
        std::string whitespaceTrimmed;
        std::string spacesTrimmed;
    } cases[] = {
        {"  a b  ", "a b", "a b"},
        {"\t\n a \r\n", "a", "\n a \r\n"},
        {"\xC2\xA0x\xE3\x80\x80", "x", "x"},            // no-break space, ideographic space
        {"\xE2\x80\xA8x\xC2\x85", "x", "\xE2\x80\xA8x\xC2\x85"},  // line separator, next line
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::trimWhitespace(c.input), c.whitespaceTrimmed) << c.input;
        EXPECT_EQ(text::trimSpaces(c.input), c.spacesTrimmed) << c.input;
    }
    EXPECT_TRUE(text::isBlank(" \n\t\xC2\xA0"));
    EXPECT_FALSE(text::isBlank(" . "));
}

TEST(Text, KeepsOnlyLettersAndNumbers) {
    const std::pair<std::string, std::string> cases[] = {
        {"QRN1-AB CD\r\nEF_.", "QRN1ABCDEF"},
        {"\xC3\xA9t\xC3\xA9 2\xC2\xBD!", "\xC3\xA9t\xC3\xA9" "2\xC2\xBD"},  // accented letters, a vulgar fraction
        {"\xEF\xBC\xB1\xEF\xBC\x91", "\xEF\xBC\xB1\xEF\xBC\x91"},      // full-width Q and 1
        {"a\xCC\x81", "a"},                                        // a combining mark is no letter
        {"x\xFFy\xF0\x9F\x91\x8D", "xy"},                              // ill-formed byte, emoji
        {"", ""},
    };
    for (const auto& [input, kept] : cases) EXPECT_EQ(text::lettersAndNumbers(input), kept) << input;
}

TEST(Text, ConvertsCodePoints) {
    std::string s = "a" + kComposedE + kThumb;
    EXPECT_EQ(text::toCodePoints(s), (std::u32string{U'a', U'\u00E9', U'\U0001F44D', U'\U0001F3FD'}));
    EXPECT_EQ(text::fromCodePoints(text::toCodePoints(s)), s);
    EXPECT_TRUE(text::isValidUtf8(s));
    EXPECT_FALSE(text::isValidUtf8("a\xFF"));
    EXPECT_FALSE(text::isValidUtf8("\xED\xA0\x80"));  // encoded surrogate
    EXPECT_EQ(text::toCodePoints("a\xFF"), (std::u32string{U'a', U'\uFFFD'}));
}

TEST(Text, ToValidUtf8ReplacesOnlyIllFormedSequences) {
    const std::string nul("a\0b", 3);
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain " + kComposedE + kThumb, "plain " + kComposedE + kThumb},
        {nul, nul},                                                // U+0000 is well-formed
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                         // stray byte
        {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},                        // truncated sequence: one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},     // encoded surrogate
        {"end\xF0\x9F", "end\xEF\xBF\xBD"},                          // cut at the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::toValidUtf8(c.in), c.out) << c.in;
        EXPECT_TRUE(text::isValidUtf8(text::toValidUtf8(c.in)));
    }
}
