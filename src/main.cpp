// Quarn Browser: the launch overrides are taken out of the command line, the
// rest goes to the application.
#include "app/LaunchOverrides.hpp"
#include "app/RendererChoice.hpp"
#include "base/I18n.hpp"
#include "views/app/AppDelegate.hpp"

#include <glib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char* argv[]) {
    // Before GTK starts: it reads GDK_DEBUG when it opens the display and
    // GSK_RENDERER when it makes its first renderer.
    const char* userRenderer = std::getenv("GSK_RENDERER");
    const auto rendering = quarn::RendererChoice::decide(
        quarn::hasUsableRenderNode(), userRenderer ? std::optional<std::string_view>(userRenderer) : std::nullopt);
    if (rendering.useCairoRenderer) setenv("GSK_RENDERER", "cairo", 1);
    const char* gdkDebug = std::getenv("GDK_DEBUG");
    if (auto flags = rendering.gdkDebug(gdkDebug ? std::optional<std::string_view>(gdkDebug) : std::nullopt))
        setenv("GDK_DEBUG", flags->c_str(), 1);

    quarn::initI18n("/usr/share/locale");
    // The desktop matches windows to the desktop entry by this name.
    g_set_prgname(quarn::AppDelegate::kApplicationID);
    auto arguments = quarn::parseLaunchArguments(std::vector<std::string>(argv, argv + argc),
                                                 [](const char* name) { return static_cast<const char*>(std::getenv(name)); });
    std::vector<char*> remaining;
    for (auto& argument : arguments.remaining) remaining.push_back(argument.data());
    remaining.push_back(nullptr);

    // The application lives as long as the process: it is never destroyed, so
    // nothing of the engine or the toolkit is torn down after the main loop.
    auto* delegate = new quarn::AppDelegate(std::move(arguments.overrides), rendering);
    return delegate->run(static_cast<int>(remaining.size() - 1), remaining.data());
}
