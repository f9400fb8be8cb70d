/*
 * Asks GLib for the download directory and builds a path under the home directory when the answer
 * is null or empty.
 */
#include "platform/gtk/UserDirectories.hpp"

#include <glib.h>

namespace quarn {

std::filesystem::path userDownloadsFolder() {
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder) return folder;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

}  // namespace quarn
