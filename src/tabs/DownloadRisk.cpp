/*
 * Sorts a file name into executable, archive or normal by lower-casing its last extension and
 * looking it up in two fixed sets. Only the name is examined, so an extension found in neither set
 * counts as normal whatever the file contains.
 */
#include "tabs/DownloadRisk.hpp"

#include "base/Text.hpp"

#include <string>
#include <unordered_set>

namespace quarn {

namespace {

// Entries must be lower case and without the dot, since the lookup key arrives in that form.
const std::unordered_set<std::string_view>& executableExtensions() {
    static const std::unordered_set<std::string_view> set = {
        "app", "dmg", "pkg", "mpkg", "command", "tool", "sh", "zsh", "bash", "csh", "py", "rb", "pl", "php",
        "js", "jar", "scpt", "scptd", "applescript", "workflow", "action", "terminal", "inetloc", "webloc",
        "fileloc", "exe", "msi", "bat", "cmd", "com", "scr", "ps1", "vbs", "lnk", "dylib", "kext", "prefpane",
        "qlgenerator", "saver", "osax", "mobileconfig", "shortcut",
        // What runs or installs on a Linux desktop.
        "desktop", "appimage", "run", "bin", "deb", "rpm", "flatpakref", "snap"};
    return set;
}

const std::unordered_set<std::string_view>& archiveExtensions() {
    static const std::unordered_set<std::string_view> set = {"zip", "tar", "gz", "tgz", "bz2", "xz",
                                                             "7z",  "rar", "iso", "xip", "cpgz", "zst"};
    return set;
}

}  // namespace

// Trailing slashes go first, so a folder path still yields its own extension: "/tmp/Tool.app/"
// ends as "app". The result is a view into the argument and must not outlive its characters.
std::string_view pathExtension(std::string_view fileName) {
    while (fileName.size() > 1 && fileName.ends_with('/')) fileName.remove_suffix(1);
    if (size_t slash = fileName.rfind('/'); slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    // Searched after the folders are cut off, so "v1.2/readme" has no extension.
    size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : fileName.substr(dot + 1);
}

DownloadRisk downloadRisk(std::string_view fileName) {
    std::string extension = text::toLower(pathExtension(fileName));
    if (executableExtensions().contains(extension)) return DownloadRisk::executable;
    if (archiveExtensions().contains(extension)) return DownloadRisk::archive;
    return DownloadRisk::normal;
}

}  // namespace quarn
