#include "app/RendererChoice.hpp"

#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quarn;

TEST(RendererChoice, CairoAndNoWebAccelerationOnlyWithoutRenderNodeAndWithoutUserRenderer) {
    struct Case {
        bool hasRenderNode;
        std::optional<std::string_view> gskRenderer;
        bool cairo;
        bool webAcceleration;
        std::optional<std::string> userRenderer;
        const char* description;
        // The user's own cairo choice counts too.
        bool drawsWithCairo;
    } cases[] = {
        {true, std::nullopt, false, true, std::nullopt,
         "GPU render node present; default renderer, web views with hardware acceleration", false},
        {true, "vulkan", false, true, "vulkan", "GPU render node present; GSK_RENDERER=vulkan set by the user, left alone", false},
        {false, std::nullopt, true, false, std::nullopt,
         "no GPU render node; cairo renderer without GL, web views without hardware acceleration", true},
        {false, "gl", false, true, "gl", "no GPU render node; GSK_RENDERER=gl set by the user, left alone", false},
        {false, "cairo", false, true, "cairo", "no GPU render node; GSK_RENDERER=cairo set by the user, left alone", true},
        // An empty variable chooses nothing: GTK falls back to its default.
        {false, "", true, false, std::nullopt,
         "no GPU render node; cairo renderer without GL, web views without hardware acceleration", true},
        {true, "", false, true, std::nullopt,
         "GPU render node present; default renderer, web views with hardware acceleration", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hasRenderNode ? "node" : "no node") + " / " +
                     (c.gskRenderer ? "\"" + std::string(*c.gskRenderer) + "\"" : "unset"));
        const auto choice = RendererChoice::decide(c.hasRenderNode, c.gskRenderer);
        EXPECT_EQ(choice.useCairoRenderer, c.cairo);
        EXPECT_EQ(choice.webHardwareAcceleration, c.webAcceleration);
        EXPECT_EQ(choice.userRenderer, c.userRenderer);
        EXPECT_EQ(choice.description(), c.description);
        EXPECT_EQ(choice.drawsWithCairo(), c.drawsWithCairo);
    }
}

TEST(RendererChoice, GdkLeavesGLAloneOnlyWhenCairoWasChosenHere) {
    const auto chosen = RendererChoice::decide(false, std::nullopt);
    struct Case {
        std::optional<std::string_view> current;
        std::optional<std::string> expected;
    } cases[] = {
        {std::nullopt, "gl-disable"},
        {"", "gl-disable"},
        // The user's own keys stay.
        {"events", "events,gl-disable"},
        {"events:misc", "events:misc,gl-disable"},
        // Already there, alone or in a list: nothing to change.
        {"gl-disable", std::nullopt},
        {"events gl-disable", std::nullopt},
        {"misc;gl-disable;events", std::nullopt},
        // A key that only begins like it is another key.
        {"gl-disable-x", "gl-disable-x,gl-disable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current ? "\"" + std::string(*c.current) + "\"" : "unset");
        EXPECT_EQ(chosen.gdkDebug(c.current), c.expected);
    }
    // GL may draw: with a render node, or with the user's own renderer, even cairo.
    for (const auto& choice : {RendererChoice::decide(true, std::nullopt), RendererChoice::decide(false, "cairo"),
                               RendererChoice::decide(false, "gl")}) {
        EXPECT_EQ(choice.gdkDebug(std::nullopt), std::nullopt);
        EXPECT_EQ(choice.gdkDebug("events"), std::nullopt);
    }
}

TEST(RendererChoice, RenderNodeProbeNeedsAnOpenableRenderNode) {
    test::ScratchFolder dri("quarn-dri");
    // No folder at all, then an empty one.
    EXPECT_FALSE(hasUsableRenderNode(dri / "missing"));
    EXPECT_FALSE(hasUsableRenderNode(dri.path()));
    // A card node alone is not a render node.
    test::writeText(dri / "card0", "");
    EXPECT_FALSE(hasUsableRenderNode(dri.path()));
    // Render nodes that cannot be opened for reading and writing: a folder, a dangling link.
    std::filesystem::create_directory(dri / "renderD128");
    std::filesystem::create_symlink(dri / "gone", dri / "renderD129");
    EXPECT_FALSE(hasUsableRenderNode(dri.path()));
    // One that opens.
    test::writeText(dri / "renderD130", "");
    EXPECT_TRUE(hasUsableRenderNode(dri.path()));
}
