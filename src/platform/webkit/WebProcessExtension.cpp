/*
 * Looks for the extension library near the running program and gives its folder to a WebKit
 * context. useWebProcessExtension marks the context before it asks webProcessExtensionFolder, so a
 * search that finds nothing is not repeated for that context.
 */
#include "platform/webkit/WebProcessExtension.hpp"

#include <glib.h>

#include <system_error>

namespace quarn {

namespace {

constexpr const char* kUsedKey = "quarn-web-process-extension";
constexpr const char* kLibraryName = "libquarn-web-process.so";

}  // namespace

std::optional<std::filesystem::path> webProcessExtensionFolder() {
    std::error_code error;
    // The link names the program's own file, so the search does not depend on the working
    // directory.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const auto programFolder = program.parent_path();
    for (const auto& folder :
         {programFolder / "web-process-extensions", programFolder / QUARN_INSTALLED_EXTENSION_FOLDER}) {
        // The build tree folder comes first and wins when both hold the library. With the error
        // code passed in, a missing folder counts as a miss instead of throwing.
        if (std::filesystem::is_regular_file(folder / kLibraryName, error)) return folder.lexically_normal();
    }
    return std::nullopt;
}

void useWebProcessExtension(WebKitWebContext* context) {
    if (g_object_get_data(G_OBJECT(context), kUsedKey)) return;
    g_object_set_data(G_OBJECT(context), kUsedKey, GINT_TO_POINTER(1));
    const auto folder = webProcessExtensionFolder();
    if (!folder) {
        g_warning("The browser's web process extension (%s) was not found beside the program", kLibraryName);
        return;
    }
    // The engine's sandbox makes the folder readable to the web process.
    webkit_web_context_set_web_process_extensions_directory(context, folder->c_str());
}

}  // namespace quarn
