#include "app/JSONFileStore.hpp"

#include "app/DiagnosticsLog.hpp"
#include "base/Files.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace quarn {

Json mergeJSONObject(const Json& base, const Json& overlay) {
    if (!base.is_object() || !overlay.is_object()) return overlay;
    Json result = base;
    for (const auto& [key, value] : overlay.items()) {
        auto it = base.find(key);
        result[key] = it != base.end() ? mergeJSONObject(*it, value) : value;
    }
    return result;
}

namespace detail {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogCategory = "storage";

// "<folder>/<name>": tells the stores apart without the user's home folder.
std::string logName(const fs::path& path) {
    const auto folder = path.parent_path().filename();
    return folder.empty() ? path.filename().string() : (folder / path.filename()).string();
}

std::optional<Json> parseContainer(std::string_view text) {
    try {
        Json j = json::parse(text);
        if (j.is_object() || j.is_array()) return j;
    } catch (const JsonError&) {
    }
    return std::nullopt;
}

bool tryDecode(const Json& j, const std::function<void(const Json&)>& decode) {
    try {
        decode(j);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

LoadOutcome loadJSONFile(const fs::path& path, const std::string& encodedDefault,
                         const std::function<void(const Json&)>& decode) {
    // A save under way touched its temporary file moments ago: only files left
    // alone for minutes go, so no live save of this process or another is hit.
    files::removeStaleTemporaryFiles(path.parent_path(),
                                     [name = path.filename().string()](std::string_view target) { return target == name; });

    auto read = files::readWholeFile(path);
    if (read.status == files::ReadStatus::missing) return {};
    if (read.status == files::ReadStatus::unreadable) {
        writeDiagnosticLog(kLogCategory, "could not read " + logName(path) + ": " + read.error.message() +
                                             "; it is kept as it is and not saved over");
        return {.unreadable = true};
    }

    // Fields added since the file was written take their defaults.
    if (!encodedDefault.empty()) {
        auto defaults = parseContainer(encodedDefault);
        auto stored = parseContainer(read.bytes);
        if (defaults && stored && tryDecode(mergeJSONObject(*defaults, *stored), decode)) return {};
    }
    try {
        if (tryDecode(json::parse(read.bytes), decode)) return {};
    } catch (const JsonError&) {
    }

    // Damaged: keep it for the user under another name, never deleting or
    // overwriting anything. If even that fails the file stays where it is.
    auto aside = path;
    aside += ".corrupt-" + std::to_string(wholeSecondsSince1970(std::chrono::system_clock::now()));
    files::moveAsideWithoutOverwriting(path, aside);
    return {.recoveredFromCorruption = true};
}

bool isGone(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::string refuseSave(const fs::path& path) {
    std::string reason = "not saved: " + logName(path) + " could not be read when it was opened and is kept as it is";
    writeDiagnosticLog(kLogCategory, reason);
    return reason;
}

std::optional<std::string> writeJSONFile(const fs::path& path, const std::string& bytes) {
    auto error = files::createParentFolders(path);
    if (!error) error = files::writeAtomically(path, bytes);
    if (!error) return std::nullopt;
    std::string reason = "could not write " + logName(path) + ": " + error.message();
    writeDiagnosticLog(kLogCategory, reason);
    return reason;
}

}  // namespace detail

}  // namespace quarn
