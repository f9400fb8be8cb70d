/*
 * Converts a device's tab list to and from JSON, with a second, stricter way in that streams the
 * bytes and builds no document. readSyncPayload hands a DeviceTabsReader to the parser; its level
 * moves from the record to the tab list to a single tab and back, while the last key says where
 * the next value goes. An event that does not fit returns false, which ends the parse and yields
 * none, so a half-filled record is never handed out. fromJson and toJson work on a built document
 * with the same five keys.
 */
#include "sync/DeviceTabs.hpp"

namespace quarn {

namespace {

// An entry's position is its bit: deviceID is 1u << 1 = 2, and the five device fields together
// make 62. The value other stands for a key the current level does not know.
enum class Field { none, deviceID, deviceName, platform, tabs, updatedAt, title, url, other };
constexpr unsigned bit(Field field) { return 1u << static_cast<unsigned>(field); }
constexpr unsigned kAllDeviceFields =
    bit(Field::deviceID) | bit(Field::deviceName) | bit(Field::platform) | bit(Field::tabs) | bit(Field::updatedAt);

// Takes the parser's events straight into the record. Any event outside the plain
// shape stops the reading; values of unknown keys are passed over.
class DeviceTabsReader {
public:
    using Number = Json::number_float_t;

    // Null passes under an unknown key and is refused everywhere else.
    bool null() { return scalar(Json()); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(Number value, const std::string&) { return scalar(Json(value)); }
    bool binary(Json::binary_t&) { return false; }

    bool string(std::string& value) {
        if (skipping_ > 0 || field_ == Field::other) return passedOver();
        std::string* target = nullptr;
        if (level_ == Level::device) {
            if (field_ == Field::deviceID) target = &device_.deviceID;
            if (field_ == Field::deviceName) target = &device_.deviceName;
            if (field_ == Field::platform) target = &device_.platform;
        } else if (level_ == Level::tab) {
            // back() is valid here because start_object appends the tab as it enters this level.
            if (field_ == Field::title) target = &device_.tabs.back().title;
            if (field_ == Field::url) target = &device_.tabs.back().url;
        }
        // There is no target for a string under tabs or updatedAt, nor for a bare string in the
        // tab list. Testing the target first means take marks only fields that get a value.
        if (!target || !take(field_)) return false;
        *target = std::move(value);
        return true;
    }

    bool start_object(size_t) {
        // Skipped containers count towards the depth too, so an unknown value cannot nest past the
        // limit.
        if (!deeper()) return false;
        if (skipping_ > 0 || field_ == Field::other) return skip();
        if (level_ == Level::start) {
            level_ = Level::device;
            return true;
        }
        if (level_ != Level::tabs) return false;
        level_ = Level::tab;
        // Cleared for each tab, or the second tab's title would pass for a duplicate.
        tabSeen_ = 0;
        device_.tabs.emplace_back();
        return true;
    }
    bool start_array(size_t) {
        if (!deeper()) return false;
        if (skipping_ > 0 || field_ == Field::other) return skip();
        if (level_ != Level::device || field_ != Field::tabs || !take(Field::tabs)) return false;
        level_ = Level::tabs;
        return true;
    }
    bool key(std::string& name) {
        // Inside a skipped value field_ must stay as it is, so that a nested "title" is not taken
        // for the tab's own.
        if (skipping_ > 0) return true;
        field_ = fieldNamed(name);
        return true;
    }
    bool end_object() {
        --depth_;
        if (skipping_ > 0) return unskip();
        if (level_ == Level::tab) {
            // Title and url make 64 + 128 = 192; a tab lacking either rejects the whole record.
            if (tabSeen_ != (bit(Field::title) | bit(Field::url))) return false;
            level_ = Level::tabs;
            field_ = Field::none;
            return true;
        }
        // Only the outermost object gets here, as skipped objects and tabs have returned above.
        if (seen_ != kAllDeviceFields) return false;
        level_ = Level::done;
        return true;
    }
    bool end_array() {
        --depth_;
        if (skipping_ > 0) return unskip();
        level_ = Level::device;
        field_ = Field::none;
        return true;
    }
    bool parse_error(size_t, const std::string&, const Json::exception&) { return false; }

    std::optional<DeviceTabs> result() && {
        if (level_ != Level::done) return std::nullopt;
        return std::move(device_);
    }

private:
    enum class Level { start, device, tabs, tab, done };

    Field fieldNamed(std::string_view name) const {
        if (level_ == Level::device) {
            if (name == "deviceID") return Field::deviceID;
            if (name == "deviceName") return Field::deviceName;
            if (name == "platform") return Field::platform;
            if (name == "tabs") return Field::tabs;
            if (name == "updatedAt") return Field::updatedAt;
        } else if (level_ == Level::tab) {
            if (name == "title") return Field::title;
            if (name == "url") return Field::url;
        }
        return Field::other;
    }

    // A field given a second time is left to the document reader.
    bool take(Field field) {
        unsigned& seen = level_ == Level::tab ? tabSeen_ : seen_;
        if (seen & bit(field)) return false;
        seen |= bit(field);
        return true;
    }

    // Numbers, booleans and nulls: only a time is taken, read as the document reader reads it.
    bool scalar(const Json& value) {
        if (skipping_ > 0 || field_ == Field::other) return passedOver();
        // Null is refused before the field is marked or decoded.
        if (level_ != Level::device || field_ != Field::updatedAt || value.is_null() || !take(Field::updatedAt))
            return false;
        try {
            device_.updatedAt = MillisecondsDateCodec::decode(value);
        } catch (const JsonError&) {
            return false;
        }
        return true;
    }

    // A value of an unknown key; the next key names the next field.
    bool passedOver() {
        if (skipping_ == 0) field_ = Field::none;
        return true;
    }
    bool deeper() { return ++depth_ <= json::kMaxDepth; }
    // Counts the open containers of an unknown value. For "x": [1, {"a": 2}] skipping_ goes 1, 2,
    // 1, 0, and only at 0 does field_ leave other.
    bool skip() {
        ++skipping_;
        return true;
    }
    bool unskip() {
        --skipping_;
        return passedOver();
    }

    DeviceTabs device_;
    Level level_ = Level::start;
    Field field_ = Field::none;
    unsigned seen_ = 0;
    unsigned tabSeen_ = 0;
    int depth_ = 0;
    int skipping_ = 0;
};

}  // namespace

std::optional<DeviceTabs> DeviceTabs::readSyncPayload(std::string_view bytes) {
    DeviceTabsReader reader;
    try {
        // Strict parsing also refuses text after the record's closing brace, even though the
        // reader has reached done by then.
        if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader, Json::input_format_t::json, /*strict=*/true,
                             /*ignore_comments=*/false))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return std::move(reader).result();
}

// updatedAt starts as the current time and is replaced by the record's own.
DeviceTabs DeviceTabs::fromJson(const Json& j) {
    DeviceTabs device;
    device.deviceID = json::required<std::string>(j, "deviceID");
    device.deviceName = json::required<std::string>(j, "deviceName");
    device.platform = json::required<std::string>(j, "platform");
    device.tabs = json::required<std::vector<RemoteTab>>(j, "tabs");
    device.updatedAt = json::required<Date>(j, "updatedAt");
    return device;
}

Json DeviceTabs::toJson() const {
    Json j = Json::object();
    json::put(j, "deviceID", deviceID);
    json::put(j, "deviceName", deviceName);
    json::put(j, "platform", platform);
    json::put(j, "tabs", tabs);
    json::put(j, "updatedAt", updatedAt);
    return j;
}

}  // namespace quarn
