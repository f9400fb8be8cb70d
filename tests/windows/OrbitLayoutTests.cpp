/*
 * Tests the arithmetic and key handling of a ring of command buttons, without drawing it. The
 * number of commands decides the ring's size and the button angles, ringCenter places it in the
 * window, and stepFocus moves an optional index around it. handleKey either changes the focus it
 * is given or calls back to run a command, start typing or dismiss, and returns whether it took
 * the key. The caller owns the focus, so it can point past the end of a list that has since
 * shrunk.
 */
#include "windows/presenters/OrbitLayout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace quarn;

TEST(OrbitLayout, GeometryGrowsAtSevenCommands) {
    // The last number is the distance of the buttons from the centre, as the offsets in the next
    // test show: 98 for one button and 112 for eight. An empty ring has the small size.
    EXPECT_EQ(orbit::geometry(6), (OrbitGeometry{306, 282, 196, 98}));
    EXPECT_EQ(orbit::geometry(0), (OrbitGeometry{306, 282, 196, 98}));
    EXPECT_EQ(orbit::geometry(7), (OrbitGeometry{334, 310, 224, 112}));
    EXPECT_EQ(orbit::geometry(8), (OrbitGeometry{334, 310, 224, 112}));
}

TEST(OrbitLayout, ButtonsStartOnTopAndGoClockwise) {
    // One button: straight above the centre.
    const Point only = orbit::buttonOffset(0, 1);
    // The angle of a quarter turn is not exact as a double, so its cosine is a tiny number and not
    // quite 0. The comparison therefore needs a tolerance.
    EXPECT_NEAR(only.x, 0, 1e-9);
    EXPECT_NEAR(only.y, -98, 1e-9);

    // Eight: 45° steps from the top; y grows downwards, so the second button
    // is up and to the right and the third straight right.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(orbit::buttonAngle(i, 8), -std::numbers::pi / 2 + static_cast<double>(i) * std::numbers::pi / 4,
                    1e-12);
    // At 45° both parts have the same length, 112 × √0.5, about 79.2.
    const Point second = orbit::buttonOffset(1, 8);
    EXPECT_NEAR(second.x, 112 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(second.y, -112 * std::sqrt(0.5), 1e-9);
    const Point third = orbit::buttonOffset(2, 8);
    EXPECT_NEAR(third.x, 112, 1e-9);
    EXPECT_NEAR(third.y, 0, 1e-9);
}

TEST(OrbitLayout, RingCentreStaysClearOfTheEdges) {
    struct Case {
        const char* name;
        std::optional<Point> anchor;
        double width, height;
        Point expected;
    };
    // Each coordinate is held between 178 and the window's size less 178. An anchor at x 1180 in a
    // width of 1200 moves to 1200 - 178 = 1022, and y 799 in a height of 800 moves to 622. When
    // the window is too small for both limits, the lower one wins: a width of 300 would give an
    // upper limit of 122, so x becomes 178 for the anchors 250 and 5 alike. The middle is held the
    // same way, so 100 becomes 178 in a height of 200.
    const Case cases[] = {
        {"no anchor: the middle", std::nullopt, 1200, 800, {600, 400}},
        {"inside: the anchor", Point{500, 300}, 1200, 800, {500, 300}},
        {"20 from the trailing edge", Point{1180, 400}, 1200, 800, {1022, 400}},
        {"near the top-left corner", Point{3, 10}, 1200, 800, {178, 178}},
        {"near the bottom", Point{600, 799}, 1200, 800, {600, 622}},
        {"a 300-wide window", Point{250, 400}, 300, 800, {178, 400}},
        {"a 300-wide window, leading anchor", Point{5, 400}, 300, 800, {178, 400}},
        {"a low window without anchor", std::nullopt, 1200, 200, {600, 178}},
    };
    for (const Case& c : cases) {
        const Point centre = orbit::ringCenter(c.anchor, c.width, c.height);
        EXPECT_EQ(centre, c.expected) << c.name;
    }
}

TEST(OrbitLayout, FocusStepsWrapBothWays) {
    // Without a focus, the first step enters at the end it comes from: forward at 0, back at 4.
    EXPECT_EQ(orbit::stepFocus(std::nullopt, 1, 5), 0u) << "first step forward";
    EXPECT_EQ(orbit::stepFocus(std::nullopt, -1, 5), 4u) << "first step back";
    EXPECT_EQ(orbit::stepFocus(4, 1, 5), 0u) << "forward from the last";
    EXPECT_EQ(orbit::stepFocus(0, -1, 5), 4u) << "back from the first";
    EXPECT_EQ(orbit::stepFocus(2, 1, 5), 3u);
    EXPECT_EQ(orbit::stepFocus(9, 1, 5), 0u) << "a focus left over from a longer list";
    // With no buttons there is no valid index, so even a focus of 0 becomes nullopt.
    EXPECT_EQ(orbit::stepFocus(std::nullopt, 1, 0), std::nullopt);
    EXPECT_EQ(orbit::stepFocus(0, -1, 0), std::nullopt);
}

namespace {

// A ring of `count` commands whose odd ones are disabled, recording its calls.
struct KeyRecorder {
    // Calls are kept as text in the order they came, so one comparison covers which callback ran,
    // with what argument and how often.
    std::vector<std::string> calls;
    // The callbacks hold this, so the recorder must stay alive and in place for as long as the
    // returned handling is used.
    orbit::KeyHandling handling(size_t count) {
        // Of three commands, 0 and 2 can run and 1 cannot.
        return {count, [](size_t i) { return i % 2 == 0; },
                [this](size_t i) { calls.push_back("run " + std::to_string(i)); },
                [this](const std::string& text) { calls.push_back("type '" + text + "'"); },
                [this] { calls.push_back("dismiss"); }};
    }
};

}  // namespace

TEST(OrbitLayout, KeysStepRunTypeAndDismiss) {
    using orbit::Key;
    KeyRecorder recorder;
    const auto ring = recorder.handling(3);
    std::optional<size_t> focus;

    EXPECT_TRUE(orbit::handleKey(Key::enter, "", focus, ring));
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"type ''"}) << "Return without focus: all commands";

    recorder.calls.clear();
    // From no focus, two steps go to 0 and then to 1. Stepping does not skip a disabled command,
    // which the next key press depends on.
    EXPECT_TRUE(orbit::handleKey(Key::forward, "", focus, ring));
    EXPECT_TRUE(orbit::handleKey(Key::forward, "", focus, ring));
    EXPECT_EQ(focus, 1u);
    EXPECT_TRUE(orbit::handleKey(Key::enter, "", focus, ring)) << "a disabled command still takes the key";
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(orbit::handleKey(Key::back, "", focus, ring));
    EXPECT_TRUE(orbit::handleKey(Key::enter, "", focus, ring));
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"run 0"});

    recorder.calls.clear();
    focus = 7;  // the list shrank since
    // Index 7 lies outside the three commands, so Return acts as it does without a focus and
    // starts typing with empty text.
    EXPECT_TRUE(orbit::handleKey(Key::enter, "", focus, ring));
    EXPECT_TRUE(orbit::handleKey(Key::escape, "", focus, ring));
    EXPECT_TRUE(orbit::handleKey(Key::other, "a", focus, ring));
    EXPECT_TRUE(orbit::handleKey(Key::other, "7", focus, ring));
    EXPECT_TRUE(orbit::handleKey(Key::other, "é", focus, ring));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"type ''", "dismiss", "type 'a'", "type '7'", "type 'é'"}));

    recorder.calls.clear();
    // These are not taken, so the result is false and no callback runs: a space, punctuation, no
    // text at all, and the byte 0xFF, which is not valid UTF-8. The accented letter above was
    // taken, so letters are not limited to ASCII.
    for (const char* text : {" ", ".", "-", "", "\xff"})
        EXPECT_FALSE(orbit::handleKey(Key::other, text, focus, ring)) << "'" << text << "'";
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(OrbitLayout, AnEmptyRingPassesTheStepKeysOn) {
    using orbit::Key;
    KeyRecorder recorder;
    const auto ring = recorder.handling(0);
    std::optional<size_t> focus;
    // There is no button to step to, so the key is reported as not taken and the focus stays
    // unset.
    EXPECT_FALSE(orbit::handleKey(Key::forward, "", focus, ring));
    EXPECT_FALSE(orbit::handleKey(Key::back, "", focus, ring));
    EXPECT_EQ(focus, std::nullopt);
    // Return is still taken, because starting to type needs no button.
    EXPECT_TRUE(orbit::handleKey(Key::enter, "", focus, ring));
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"type ''"});
}
