#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// How the program draws, decided once before the toolkit starts. Without a GPU
// render node, GL would run in software: GTK's cairo renderer and web views
// without hardware acceleration draw the same for far less memory. A renderer
// the user chose (GSK_RENDERER) is left alone, and so are the web views then.
struct RendererChoice {
    bool hasRenderNode = true;
    // GSK_RENDERER as the user set it; an empty value counts as not set.
    std::optional<std::string> userRenderer;
    // Sets GSK_RENDERER=cairo before GTK starts.
    bool useCairoRenderer = false;
    // The web views' hardware-acceleration policy: false is never.
    bool webHardwareAcceleration = true;

    // `gskRenderer`: the GSK_RENDERER variable, none when it is not set.
    static RendererChoice decide(bool hasRenderNode, std::optional<std::string_view> gskRenderer);

    // GDK_DEBUG to set before GTK starts, given its value now: with the cairo
    // renderer chosen here nothing of GTK's draws with GL, so GDK does not load
    // and set up software GL when it opens the display. None: leave it.
    std::optional<std::string> gdkDebug(std::optional<std::string_view> current) const;

    // Whether GTK draws with cairo: chosen here, or by the user.
    bool drawsWithCairo() const { return useCairoRenderer || userRenderer == "cairo"; }

    // The line of the diagnostics log.
    std::string description() const;

    bool operator==(const RendererChoice&) const = default;
};

// Whether `folder` holds a GPU render node (renderD*) that this process can
// open for reading and writing. A missing folder has none.
bool hasUsableRenderNode(const std::filesystem::path& folder = "/dev/dri");

}  // namespace quarn
