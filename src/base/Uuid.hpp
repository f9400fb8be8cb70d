/*
 * Declares a value type of sixteen bytes that can be compared, ordered and hashed, so it can key
 * both ordered and unordered containers.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// A 128-bit identifier. Written upper-case, read in any case.
class Uuid {
public:
    Uuid() = default;  // the nil UUID
    static Uuid random();  // version 4
    static std::optional<Uuid> parse(std::string_view text);

    std::string toString() const;  // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    bool isNil() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }
    static Uuid fromBytes(const std::array<uint8_t, 16>& b) {
        Uuid u;
        u.bytes_ = b;
        return u;
    }

    // Compares the bytes from first to last; the defaulted form also supplies ==.
    auto operator<=>(const Uuid&) const = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

}  // namespace quarn

template <>
struct std::hash<quarn::Uuid> {
    size_t operator()(const quarn::Uuid& u) const noexcept {
        size_t h = 0;
        // Each step depends on the bytes before it, so their order counts; overflow simply wraps,
        // as size_t is unsigned.
        for (auto b : u.bytes()) h = h * 131 + b;
        return h;
    }
};
