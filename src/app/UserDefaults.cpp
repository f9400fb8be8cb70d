/*
 * Keeps a small key-value store in memory and mirrors it to one JSON file, with launch overrides
 * laid over it. Reads try the override text first and the stored value second. The setters and
 * removal go through one function that updates the map, saves the whole record and then signals
 * the key's listeners. The reader preferences are thin wrappers that add defaults and limits on
 * top of these typed reads.
 */
#include "app/UserDefaults.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarn {

// The file: one JSON object of key → number, text or boolean (null: absent). Anything
// else in it (a nested value) makes the file damaged, so it is set aside rather than
// silently dropped on the next write.
struct UserDefaults::Record {
    Values values;

    // Null members are skipped and so vanish from the file at the next save. One nested value
    // throws and fails the whole load; the error carries its key.
    static Record fromJson(const Json& j) {
        json::expectObject(j);
        Record r;
        for (const auto& [key, value] : j.items()) {
            if (value.is_null()) continue;
            if (!value.is_number() && !value.is_string() && !value.is_boolean()) {
                throw JsonError("expected a number, a string or a boolean, found " + json::kindName(value), key);
            }
            r.values.emplace(key, value);
        }
        return r;
    }

    Json toJson() const {
        Json j = Json::object();
        for (const auto& [key, value] : values) j[key] = value;
        return j;
    }
};

namespace {

// Succeeds only if the number uses up the whole text: "18.5" gives 18.5, while "18px", " 18" and
// an empty text give nothing. "inf" and "nan" do parse, so callers needing a finite number must
// check.
std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::optional<bool> parseBool(std::string_view text) {
    if (text == "YES" || text == "true" || text == "1") return true;
    if (text == "NO" || text == "false" || text == "0") return false;
    return std::nullopt;
}

}  // namespace

// The file store is declared before the values and so is built first; the values start as a copy
// of what it loaded. Swapping the two members would read an unbuilt pointer.
UserDefaults::UserDefaults(std::optional<std::filesystem::path> file, Overrides launchOverrides)
    : overrides_(std::move(launchOverrides)),
      file_(std::make_unique<JSONFileStore<Record>>(std::move(file), Record{})),
      values_(file_->cached().values) {}

// Defined here because the header only declares Record, and destroying its file store needs the
// complete type.
UserDefaults::~UserDefaults() = default;

std::filesystem::path UserDefaults::fileIn(const std::filesystem::path& configHome) {
    return configHome / "quarn-browser" / "defaults.json";
}

bool UserDefaults::recoveredFromCorruption() const { return file_->recoveredFromCorruption(); }

std::optional<std::string> UserDefaults::overrideText(std::string_view key) const {
    auto it = overrides_.find(key);
    if (it == overrides_.end()) return std::nullopt;
    return it->second;
}

bool UserDefaults::hasOverride(std::string_view key) const { return overrides_.contains(key); }

const Json* UserDefaults::storedValue(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    // An override that does not parse gives nothing instead of falling back to the stored value,
    // so the caller's default applies.
    if (auto text = overrideText(key)) return parseNumber(*text);
    const Json* value = storedValue(key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    if (auto text = overrideText(key)) return text;
    const Json* value = storedValue(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    if (auto text = overrideText(key)) return parseBool(*text);
    const Json* value = storedValue(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

void UserDefaults::store(std::string_view key, std::optional<Json> value) {
    auto it = values_.find(key);
    const bool present = it != values_.end();
    // An equal value, or removing an absent key, neither writes the file nor signals. This also
    // ensures that the erase below gets a valid iterator.
    if (value ? present && it->second == *value : !present) return;
    if (value) {
        values_.insert_or_assign(std::string(key), std::move(*value));
    } else {
        values_.erase(it);
    }
    // The map is updated and handed to the file before the signal goes out, so a listener that
    // reads the key back sees the new value.
    file_->save(Record{values_});
    // An override hides the stored value: the effective value did not change.
    if (hasOverride(key)) return;
    if (auto s = signals_.find(key); s != signals_.end()) s->second.emit();
}

void UserDefaults::setDouble(std::string_view key, double value) {
    if (!std::isfinite(value)) return;
    store(key, Json(value));
}

void UserDefaults::setString(std::string_view key, std::string value) { store(key, Json(std::move(value))); }

void UserDefaults::setBool(std::string_view key, bool value) { store(key, Json(value)); }

void UserDefaults::remove(std::string_view key) { store(key, std::nullopt); }

// Creates the signal on first request. Entries are not erased and map nodes do not move, so the
// reference stays valid as long as this object.
sigc::signal<void()>& UserDefaults::signalChanged(std::string_view key) {
    auto it = signals_.find(key);
    if (it == signals_.end()) it = signals_.emplace(std::string(key), sigc::signal<void()>()).first;
    return it->second;
}

// Limits apply on reading because the file or an override may hold any number: 40 reads as 30 and
// 5 as 13, with the stored value left as it is.
double UserDefaults::readerFontSize() const {
    const auto stored = doubleValue(readerFontSizeKey);
    if (!stored || !std::isfinite(*stored)) return defaultReaderFontSize;
    return std::clamp(*stored, minReaderFontSize, maxReaderFontSize);
}

void UserDefaults::setReaderFontSize(double size) { setDouble(readerFontSizeKey, size); }

std::string UserDefaults::readerTheme() const { return stringValue(readerThemeKey).value_or("auto"); }

void UserDefaults::setReaderTheme(std::string theme) { setString(readerThemeKey, std::move(theme)); }

}  // namespace quarn
