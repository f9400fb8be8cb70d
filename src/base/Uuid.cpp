/*
 * Makes, reads and writes 128-bit identifiers held as sixteen bytes. The text form and the byte
 * array share one order: each pair of hex digits is one byte, first pair first, with hyphens only
 * in the text.
 */
#include "base/Uuid.hpp"

#include <sys/random.h>

#include <random>

namespace quarn {

Uuid Uuid::random() {
    Uuid u;
    // The kernel's generator: the crypto library's own would be set up (its
    // configuration read, its providers loaded) by the first tab of every start.
    if (getrandom(u.bytes_.data(), u.bytes_.size(), 0) != static_cast<ssize_t>(u.bytes_.size())) {
        // Reached when getrandom fails or fills fewer than 16 bytes; every byte is then drawn
        // anew, so a partial fill is not kept.
        std::random_device rd;
        for (auto& b : u.bytes_) b = static_cast<uint8_t>(rd());
    }
    // The high nibble becomes 4, the version: 0xAB turns into 0x4B. Below, the top two bits of
    // byte 8 become 10, the variant: 0xFF turns into 0xBF.
    u.bytes_[6] = (u.bytes_[6] & 0x0F) | 0x40;
    u.bytes_[8] = (u.bytes_[8] & 0x3F) | 0x80;
    return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Reading i + 1 stays in bounds: the length is 36 and each run between hyphens has an even
        // number of digits, so the last pair starts at 34.
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes_[byte++] = static_cast<uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return u;
}

std::string Uuid::toString() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes_[i] >> 4];
        out += kHex[bytes_[i] & 0x0F];
    }
    return out;
}

bool Uuid::isNil() const {
    for (auto b : bytes_)
        if (b) return false;
    return true;
}

}  // namespace quarn
