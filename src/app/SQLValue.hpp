#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarn {

// A bound parameter or a result cell. There is no BLOB case: BLOB cells read as null.
class SQLValue {
public:
    enum class Kind { Int, Double, Text, Null };

    SQLValue() = default;  // null
    template <std::integral T>
    SQLValue(T v) : storage_(static_cast<int64_t>(v)) {}
    SQLValue(double v) : storage_(v) {}
    SQLValue(std::string v) : storage_(std::move(v)) {}
    SQLValue(std::string_view v) : storage_(std::string(v)) {}
    SQLValue(const char* v) : storage_(std::string(v)) {}
    SQLValue(std::nullptr_t) {}

    static SQLValue null() { return {}; }
    // Text, or null when absent.
    static SQLValue optionalText(const std::optional<std::string>& v) { return v ? SQLValue(*v) : SQLValue(); }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    std::optional<int64_t> asInt() const;
    std::optional<double> asDouble() const;
    const std::string* asText() const;
    // An integer or a real cell as a real number.
    std::optional<double> asNumber() const;
    // An integer cell, or a real cell truncated toward zero.
    std::optional<int64_t> asTruncatedInt() const;

    // Same case and equal contents; a NaN is not equal to itself.
    friend bool operator==(const SQLValue&, const SQLValue&) = default;

private:
    std::variant<int64_t, double, std::string, std::monostate> storage_{std::monostate{}};
};

}  // namespace quarn
