/*
 * Chooses between normal and software drawing from two facts: whether a GPU render node can be
 * opened and whether the user named a renderer. decide settles the choice, and gdkDebug and
 * description only read it.
 */
#include "app/RendererChoice.hpp"

#include <fcntl.h>
#include <algorithm>
#include <unistd.h>

namespace quarn {

RendererChoice RendererChoice::decide(bool hasRenderNode, std::optional<std::string_view> gskRenderer) {
    RendererChoice choice;
    choice.hasRenderNode = hasRenderNode;
    if (gskRenderer && !gskRenderer->empty()) choice.userRenderer = std::string(*gskRenderer);
    // A user's renderer switches off the whole fallback: with no render node but GSK_RENDERER=gl,
    // cairo is not forced and web views keep hardware acceleration.
    const bool software = !hasRenderNode && !choice.userRenderer;
    choice.useCairoRenderer = software;
    choice.webHardwareAcceleration = !software;
    return choice;
}

std::optional<std::string> RendererChoice::gdkDebug(std::optional<std::string_view> current) const {
    constexpr std::string_view kNoGL = "gl-disable";
    if (!useCairoRenderer) return std::nullopt;
    if (!current || current->empty()) return std::string(kNoGL);
    // GDK reads a list of keys separated by commas, colons, semicolons or spaces.
    size_t start = 0;
    while (start <= current->size()) {
        // Without a further separator, min turns npos into the end of the text. In
        // "events,gl-disable" the keys span 0 to 6 and 7 to 17, and the second one matches.
        const size_t end = std::min(current->find_first_of(",:; ", start), current->size());
        if (current->substr(start, end - start) == kNoGL) return std::nullopt;
        // After the last key, start becomes size + 1, which ends the loop.
        start = end + 1;
    }
    return std::string(*current) + "," + std::string(kNoGL);
}

std::string RendererChoice::description() const {
    const std::string node = hasRenderNode ? "GPU render node present" : "no GPU render node";
    if (userRenderer) return node + "; GSK_RENDERER=" + *userRenderer + " set by the user, left alone";
    if (useCairoRenderer) return node + "; cairo renderer without GL, web views without hardware acceleration";
    return node + "; default renderer, web views with hardware acceleration";
}

bool hasUsableRenderNode(const std::filesystem::path& folder) {
    std::error_code error;
    // With the error code, a missing folder gives an empty range instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("renderD", 0) != 0) continue;
        // A node may exist yet be closed to this user, so opening it is the test; after a failure
        // the next node is tried.
        const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        ::close(fd);
        return true;
    }
    return false;
}

}  // namespace quarn
