#pragma once

// Strict JSON reading and writing for stored records and payloads.
//
// A record type T is read and written through JsonCodec<T>. Records provide
//     static T fromJson(const Json&);
//     Json toJson() const;
// and use the helpers of namespace `json` for their fields:
//
//     Bookmark Bookmark::fromJson(const Json& j) {
//         Bookmark b;
//         b.id = json::required<Uuid>(j, "id");
//         b.title = json::required<std::string>(j, "title");
//         b.note = json::optional<std::string>(j, "note");
//         return b;
//     }
//     Json Bookmark::toJson() const {
//         Json j = Json::object();
//         json::put(j, "id", id);
//         json::put(j, "title", title);
//         json::put(j, "note", note);  // left out when absent
//         return j;
//     }
//
// Every reader throws JsonError on a value of the wrong kind; the error names
// the key path ("startPage.showGreeting: expected a boolean, found a number").
// Nothing is coerced: 1.5 or true is no integer, 1 is no boolean, "x" is no
// boolean. JSON null counts as absent.

#include "base/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quarn {

// std::map-backed: object keys are always sorted.
using Json = nlohmann::json;

class JsonError : public std::runtime_error {
public:
    explicit JsonError(std::string problem, std::string path = {});

    // Key path from the decoded root: "startPage.background", "[2].id", "" for the root.
    const std::string& path() const { return path_; }
    const std::string& problem() const { return problem_; }

    // The same error seen from the enclosing object or array.
    JsonError insideKey(std::string_view key) const;
    JsonError insideIndex(size_t index) const;

private:
    std::string problem_;
    std::string path_;
};

// How to read and write one type. Specialised below for the plain kinds, for
// containers, for Uuid, for enumerations with a case table and for records.
template <typename T>
struct JsonCodec;

// ---------------------------------------------------------------------------
// Enumerations stored by the text of their cases.
//
//     enum class AppearanceMode { system, light, dark };
//     inline constexpr EnumCase<AppearanceMode> kAppearanceModeCases[] = {
//         {AppearanceMode::system, "system"}, {AppearanceMode::light, "light"}, {AppearanceMode::dark, "dark"}};
//     constexpr std::span<const EnumCase<AppearanceMode>> enumCases(AppearanceMode) { return kAppearanceModeCases; }
//
// enumCases is found by argument-dependent lookup; its order is the order of all cases.
// ---------------------------------------------------------------------------
template <typename E>
struct EnumCase {
    E value;
    std::string_view raw;
};

template <typename E>
concept TextEnum = std::is_enum_v<E> && requires(E e) {
    { enumCases(e) } -> std::convertible_to<std::span<const EnumCase<E>>>;
};

template <TextEnum E>
std::span<const EnumCase<E>> allEnumCases() {
    return enumCases(E{});
}

// The case's text; empty for a value missing from the table.
template <TextEnum E>
std::string_view enumText(E value) {
    for (const auto& c : allEnumCases<E>())
        if (c.value == value) return c.raw;
    return {};
}

// The case named exactly by `text` (case-sensitive), or nothing.
template <TextEnum E>
std::optional<E> enumFromText(std::string_view text) {
    for (const auto& c : allEnumCases<E>())
        if (c.raw == text) return c.value;
    return std::nullopt;
}

namespace json {

// "an object", "a string", "an integer", … for messages.
std::string kindName(const Json& value);

// Throws JsonError unless `value` is of the expected kind.
void expectObject(const Json& value);
void expectArray(const Json& value);

// The most arrays and objects a parsed text may hold inside each other. Far
// beyond any file the program writes; deeper text is refused before it is
// parsed, because copying, comparing or writing a value recurses per level.
inline constexpr int kMaxDepth = 512;

// Parses JSON text strictly (no comments, no trailing commas). Throws JsonError
// for anything the text cannot give: invalid JSON, nesting deeper than
// kMaxDepth, a number too large for a double.
Json parse(std::string_view text);

// Compact text with sorted keys: no added white space, "/" not escaped, UTF-8
// kept as is (invalid UTF-8 becomes U+FFFD rather than failing).
std::string write(const Json& value);

template <typename T, typename Codec = JsonCodec<T>>
T decode(const Json& value) {
    return Codec::decode(value);
}

template <typename T, typename Codec = JsonCodec<T>>
Json encode(const T& value) {
    return Codec::encode(value);
}

// The member `key` of an object, or nullptr when it is absent or null.
// Throws JsonError when `object` is not an object.
const Json* member(const Json& object, std::string_view key);

// A member that must be present (and not null) and of the right kind.
template <typename T, typename Codec = JsonCodec<T>>
T required(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) throw JsonError("missing", std::string(key));
    try {
        return Codec::decode(*value);
    } catch (const JsonError& e) {
        throw e.insideKey(key);
    }
}

// A member that may be absent or null (both give nothing); when present it
// must be of the right kind.
template <typename T, typename Codec = JsonCodec<T>>
std::optional<T> optional(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    try {
        return Codec::decode(*value);
    } catch (const JsonError& e) {
        throw e.insideKey(key);
    }
}

// Writes a member into `object` (which becomes an object when it is null).
template <typename T, typename Codec = JsonCodec<T>>
void put(Json& object, std::string_view key, const T& value) {
    object[std::string(key)] = Codec::encode(value);
}

// Writes a member only when it has a value: absent optionals are left out.
template <typename T, typename Codec = JsonCodec<T>>
void put(Json& object, std::string_view key, const std::optional<T>& value) {
    if (value) object[std::string(key)] = Codec::encode(*value);
}

}  // namespace json

// ---------------------------------------------------------------------------
// Codecs
// ---------------------------------------------------------------------------

template <>
struct JsonCodec<bool> {
    static bool decode(const Json& j);
    static Json encode(bool v) { return v; }
};

template <>
struct JsonCodec<std::string> {
    static std::string decode(const Json& j);
    static Json encode(const std::string& v) { return v; }
};

template <>
struct JsonCodec<double> {
    static double decode(const Json& j);  // any number, never a boolean
    static Json encode(double v);         // throws JsonError for NaN and infinities
};

namespace json::detail {
// Reads an integer as int64 (or uint64 above int64's range). Accepts integer
// numbers and floating-point numbers with an exact integral value; rejects
// fractions, booleans and everything else. Throws JsonError.
int64_t decodeSigned(const Json& j, int64_t min, int64_t max);
uint64_t decodeUnsigned(const Json& j, uint64_t max);
}  // namespace json::detail

template <std::integral I>
    requires(!std::same_as<I, bool>)
struct JsonCodec<I> {
    static I decode(const Json& j) {
        if constexpr (std::is_signed_v<I>)
            return static_cast<I>(json::detail::decodeSigned(j, std::numeric_limits<I>::min(),
                                                             std::numeric_limits<I>::max()));
        else
            return static_cast<I>(json::detail::decodeUnsigned(j, std::numeric_limits<I>::max()));
    }
    static Json encode(I v) { return v; }
};

template <>
struct JsonCodec<Uuid> {
    static Uuid decode(const Json& j);  // any case
    static Json encode(const Uuid& v) { return v.toString(); }  // upper-case
};

// Passes a JSON value through untouched.
template <>
struct JsonCodec<Json> {
    static Json decode(const Json& j) { return j; }
    static Json encode(const Json& v) { return v; }
};

template <TextEnum E>
struct JsonCodec<E> {
    static E decode(const Json& j) {
        auto text = JsonCodec<std::string>::decode(j);
        if (auto value = enumFromText<E>(text)) return *value;
        throw JsonError("unknown value \"" + text + "\"");
    }
    static Json encode(E v) {
        auto text = enumText(v);
        if (text.empty()) throw JsonError("enumeration value without a text");
        return std::string(text);
    }
};

template <typename T>
    requires requires(const T& t, const Json& j) {
        { T::fromJson(j) } -> std::convertible_to<T>;
        { t.toJson() } -> std::convertible_to<Json>;
    }
struct JsonCodec<T> {
    static T decode(const Json& j) { return T::fromJson(j); }
    static Json encode(const T& v) { return v.toJson(); }
};

template <typename T>
struct JsonCodec<std::vector<T>> {
    static std::vector<T> decode(const Json& j) {
        json::expectArray(j);
        std::vector<T> out;
        out.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            try {
                out.push_back(JsonCodec<T>::decode(j[i]));
            } catch (const JsonError& e) {
                throw e.insideIndex(i);
            }
        }
        return out;
    }
    static Json encode(const std::vector<T>& v) {
        Json out = Json::array();
        for (const auto& element : v) out.push_back(JsonCodec<T>::encode(element));
        return out;
    }
};

// Dictionaries keyed by text: a JSON object whose every value is a T.
template <typename T, typename Compare>
struct JsonCodec<std::map<std::string, T, Compare>> {
    using Map = std::map<std::string, T, Compare>;
    static Map decode(const Json& j) {
        json::expectObject(j);
        Map out;
        for (const auto& [key, value] : j.items()) {
            try {
                out.emplace(key, JsonCodec<T>::decode(value));
            } catch (const JsonError& e) {
                throw e.insideKey(key);
            }
        }
        return out;
    }
    static Json encode(const Map& v) {
        Json out = Json::object();
        for (const auto& [key, value] : v) out[key] = JsonCodec<T>::encode(value);
        return out;
    }
};

}  // namespace quarn
