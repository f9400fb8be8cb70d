#pragma once

#include "app/JSONFileStore.hpp"
#include "base/Json.hpp"

#include <sigc++/signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The few values kept outside the settings record (reader preferences, …) and the
// launch overrides. Stored values live in one JSON object file (defaults.json: key →
// number, text or boolean), written atomically on every change. Launch overrides are
// texts given at construction (`-QRNKey value` arguments, environment variables); they
// are never written and win over stored values. Main thread only.
class UserDefaults {
public:
    using Overrides = std::map<std::string, std::string, std::less<>>;

    static constexpr std::string_view readerFontSizeKey = "readerFontSize";
    static constexpr std::string_view readerThemeKey = "readerTheme";
    static constexpr double defaultReaderFontSize = 18;
    static constexpr double minReaderFontSize = 13;
    static constexpr double maxReaderFontSize = 30;

    // Without a file the values are kept in memory only (previews, tests).
    explicit UserDefaults(std::optional<std::filesystem::path> file, Overrides launchOverrides = {});
    ~UserDefaults();

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The file's place under a configuration folder ($XDG_CONFIG_HOME).
    static std::filesystem::path fileIn(const std::filesystem::path& configHome);

    // True when the stored file was damaged and has been set aside at load.
    bool recoveredFromCorruption() const;

    // The effective value of a key, or nothing when it is absent or not of that kind.
    // An override text is read as the kind asked for: a number when the whole text is
    // one, a boolean from YES/NO, true/false or 1/0.
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<bool> boolValue(std::string_view key) const;
    bool hasOverride(std::string_view key) const;

    // Stores a value (a non-finite number is refused: JSON cannot hold it).
    void setDouble(std::string_view key, double value);
    void setString(std::string_view key, std::string value);
    void setBool(std::string_view key, bool value);
    void remove(std::string_view key);

    // Emitted after the effective value of `key` changed.
    sigc::signal<void()>& signalChanged(std::string_view key);

    // Reader preferences. The size is limited to 13 … 30 when read (a non-finite or
    // absent value reads 18); the theme is the stored raw text, "auto" when absent.
    double readerFontSize() const;
    void setReaderFontSize(double size);
    std::string readerTheme() const;
    void setReaderTheme(std::string theme);

private:
    struct Record;
    using Values = std::map<std::string, Json, std::less<>>;

    std::optional<std::string> overrideText(std::string_view key) const;
    const Json* storedValue(std::string_view key) const;
    void store(std::string_view key, std::optional<Json> value);

    const Overrides overrides_;
    std::unique_ptr<JSONFileStore<Record>> file_;
    Values values_;
    std::map<std::string, sigc::signal<void()>, std::less<>> signals_;
};

}  // namespace quarn
