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
