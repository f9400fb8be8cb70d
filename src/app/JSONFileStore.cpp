#include "app/JSONFileStore.hpp"

#include "base/Files.hpp"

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

bool loadJSONFile(const std::filesystem::path& path, const std::string& encodedDefault,
                  const std::function<void(const Json&)>& decode) {
    auto read = files::readWholeFile(path);
    if (read.status != files::ReadStatus::ok) return false;

    // Fields added since the file was written take their defaults.
    if (!encodedDefault.empty()) {
        auto defaults = parseContainer(encodedDefault);
        auto stored = parseContainer(read.bytes);
        if (defaults && stored && tryDecode(mergeJSONObject(*defaults, *stored), decode)) return false;
    }
    try {
        if (tryDecode(json::parse(read.bytes), decode)) return false;
    } catch (const JsonError&) {
    }

    // Damaged: keep it for the user under another name, never deleting or
    // overwriting anything. If even that fails the file stays where it is.
    auto aside = path;
    aside += ".corrupt-" + std::to_string(wholeSecondsSince1970(std::chrono::system_clock::now()));
    files::moveAsideWithoutOverwriting(path, aside);
    return true;
}

void writeJSONFile(const std::filesystem::path& path, const std::string& bytes) {
    if (files::createParentFolders(path)) return;
    files::writeAtomically(path, bytes);
}

}  // namespace detail

}  // namespace quarn
