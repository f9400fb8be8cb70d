/*
 * Checks how makeHoveredLink turns a JSON message about a link under the pointer into a URL, a
 * label, a box and a modifier flag. The tests take the complete body from hover() or a small
 * literal, change some keys and read the result. Whether there is a link depends on the address in
 * these cases; bad text, numbers or flags fall back to empty, 0 or false and the link stays.
 */
#include "tabs/HoveredLink.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quarn;

namespace {

// Its box gives easy fractions: 100 / 1000 = 0.1, 50 / 500 = 0.1, 200 / 1000 = 0.2 and 20 / 500 =
// 0.04. Rows that override only some keys count on the rest, so a new number here changes their
// expected values too.
Json hover(std::string href) {
    return Json{{"t", "hover"}, {"href", std::move(href)}, {"text", "Docs"}, {"x", 100}, {"y", 50},
                {"w", 200},     {"h", 20},                 {"vw", 1000},     {"vh", 500}, {"alt", false}};
}

}  // namespace

TEST(HoveredLink, AcceptsOnlyUsableWebAddresses) {
    // The last two rows fix the length limit: the prefix has 20 characters, so 3999 - 20 letters
    // make 3,999 in all, and one letter more is refused.
    struct Case {
        std::string href;
        bool isLink;
    } cases[] = {
        {"https://example.com/docs", true},
        {"HTTPS://Example.com/", true},  // scheme in upper case
        {"http://127.0.0.1:8080/a", true},
        {"", false},  // the pointer left every link
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"ftp://example.com/file", false},
        {"/relative/path", false},
        {"not an address", false},
        {"https://example.com/" + std::string(3999 - 20, 'a'), true},   // 3,999 characters
        {"https://example.com/" + std::string(4000 - 20, 'a'), false},  // 4,000 characters
    };
    for (const auto& c : cases) {
        auto link = makeHoveredLink(hover(c.href));
        EXPECT_EQ(link.has_value(), c.isLink) << c.href.substr(0, 60) << " (" << c.href.size() << ")";
    }
    EXPECT_EQ(makeHoveredLink(hover("HTTPS://Example.com/"))->url.absoluteString(), "https://example.com/");
}

TEST(HoveredLink, RejectsBodiesWithoutATextAddress) {
    EXPECT_FALSE(makeHoveredLink(Json{{"t", "hover"}}));
    EXPECT_FALSE(makeHoveredLink(Json{{"t", "hover"}, {"href", 5}}));
    // An array has no keys to look up, so it must be turned away before the address is read.
    EXPECT_FALSE(makeHoveredLink(Json::array({"https://example.com/"})));
}

TEST(HoveredLink, MeasuresTheBoxInUnitsOfTheViewportClampedIntoZeroToOne) {
    auto link = makeHoveredLink(hover("https://example.com/"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->unitRect, (Rect{0.1, 0.1, 0.2, 0.04}));
    EXPECT_EQ(link->text, "Docs");
    EXPECT_FALSE(link->optionHeld);

    // Each value is clamped by itself. In the second row 480 / 500 = 0.96 and 40 / 500 = 0.08 both
    // stay, although together they pass the lower edge.
    struct Case {
        Json changes;
        Rect expected;
    } cases[] = {
        // A zero viewport divides by 1; a box wider than the viewport gives 1.
        {{{"vw", 0}, {"vh", 0}, {"x", 0.5}, {"y", 0.25}, {"w", 3}, {"h", 0.5}}, {0.5, 0.25, 1, 0.5}},
        // Negative positions give 0; a box partly outside the viewport is clamped.
        {{{"x", -40}, {"y", 480}, {"w", 1200}, {"h", 40}}, {0, 0.96, 1, 0.08}},
        // Missing or mistyped numbers count as 0.
        {{{"x", "12"}, {"w", nullptr}, {"h", true}}, {0, 0.1, 0, 0}},
    };
    for (auto& c : cases) {
        Json body = hover("https://example.com/");
        for (auto& [key, value] : c.changes.items()) {
            // A null in the changes removes the key, which is how a row asks for a missing number.
            if (value.is_null())
                body.erase(key);
            else
                body[key] = value;
        }
        auto clamped = makeHoveredLink(body);
        ASSERT_TRUE(clamped) << c.changes.dump();
        EXPECT_DOUBLE_EQ(clamped->unitRect.x, c.expected.x) << c.changes.dump();
        EXPECT_DOUBLE_EQ(clamped->unitRect.y, c.expected.y) << c.changes.dump();
        EXPECT_DOUBLE_EQ(clamped->unitRect.width, c.expected.width) << c.changes.dump();
        EXPECT_DOUBLE_EQ(clamped->unitRect.height, c.expected.height) << c.changes.dump();
    }

    Json infinite = hover("https://example.com/");
    // Clamping alone would turn infinity into 1; the expected 0 shows that it counts as no number.
    infinite["x"] = std::numeric_limits<double>::infinity();
    infinite["w"] = std::nan("");
    auto notFinite = makeHoveredLink(infinite);
    EXPECT_EQ(notFinite->unitRect.x, 0);
    EXPECT_EQ(notFinite->unitRect.width, 0);
}

TEST(HoveredLink, CutsTheTextAndReadsTheAltFlag) {
    Json body = hover("https://example.com/");
    body["text"] = std::string(250, 'x');
    body["alt"] = true;
    auto link = makeHoveredLink(body);
    EXPECT_EQ(link->text, std::string(200, 'x'));
    EXPECT_TRUE(link->optionHeld);

    // Characters, not bytes: 250 accented letters keep 200 whole letters.
    std::string accented;
    // Each letter is three bytes and two code points, so 200 letters take 600 bytes. A cut after
    // 200 code points would keep only 100 letters.
    for (int i = 0; i < 250; ++i) accented += "e\xCC\x81";  // e + combining acute
    body["text"] = accented;
    EXPECT_EQ(makeHoveredLink(body)->text, accented.substr(0, 600));

    body["text"] = 7;
    body["alt"] = "yes";
    link = makeHoveredLink(body);
    EXPECT_EQ(link->text, "");
    EXPECT_FALSE(link->optionHeld);
}

TEST(HoveredLink, APressGivesAZeroSizedBoxAtThePointer) {
    // A press sends no size, text or flag, and those gaps read as 0, empty and false. The position
    // is still scaled: 250 / 1000 and 100 / 400 both give 0.25.
    auto link = makeHoveredLink(
        Json{{"t", "press"}, {"href", "https://example.com/a"}, {"x", 250}, {"y", 100}, {"vw", 1000}, {"vh", 400}});
    ASSERT_TRUE(link);
    EXPECT_EQ(link->unitRect, (Rect{0.25, 0.25, 0, 0}));
    EXPECT_EQ(link->text, "");
    EXPECT_FALSE(link->optionHeld);
}
