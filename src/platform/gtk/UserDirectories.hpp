#pragma once

#include <filesystem>

namespace quarn {

// The user's Downloads folder as the desktop names it (XDG_DOWNLOAD_DIR),
// or ~/Downloads when it names none.
std::filesystem::path userDownloadsFolder();

}  // namespace quarn
