#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <optional>

namespace quarn {

// Loads the browser's extension (src/webextension) into every web process
// `context` starts from now on. The extension carries the page bridge's
// messages and the browser's script evaluations; without it pages still load,
// but neither works. Call before the context's first view; again does nothing.
void useWebProcessExtension(WebKitWebContext* context);

// The folder holding the extension: beside the program in a build tree, or in
// the installed library folder. Nothing when neither has it.
std::optional<std::filesystem::path> webProcessExtensionFolder();

}  // namespace quarn
