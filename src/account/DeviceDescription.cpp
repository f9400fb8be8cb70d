/*
 * Builds the description of this computer from sources that the caller supplies, so the name
 * readers and the firmware file can be replaced. Each text is cut to one trimmed line, and a blank
 * one counts as missing, which lets the next source or the default take over.
 */
#include "account/DeviceDescription.hpp"

#include "base/Text.hpp"

#include <fstream>
#include <iterator>

#include <limits.h>
#include <unistd.h>

namespace quarn {

namespace {

// The first line of the text, trimmed; none when that leaves nothing.
std::optional<std::string> meaningful(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    std::string_view value = *text;
    // Without a newline find gives npos, and substr then keeps the whole text.
    value = value.substr(0, value.find('\n'));
    auto trimmed = std::string(text::trimWhitespace(value));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    // The firmware's strings are short; a bound keeps an odd file from being read whole.
    text.resize(256);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the bound ends the read early; gcount drops the unused zero bytes.
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

}  // namespace

std::optional<std::string> DeviceDescription::systemHostName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    // The last byte is held back and stays zero, so even a truncated name is terminated.
    if (gethostname(buffer, sizeof buffer - 1) != 0) return std::nullopt;
    return meaningful(std::string(buffer));
}

DeviceDescription DeviceDescription::current(const Sources& sources) {
    DeviceDescription device;
    std::optional<std::string> name;
    if (sources.prettyHostname) name = meaningful(sources.prettyHostname());
    if (!name && sources.hostName) name = meaningful(sources.hostName());
    device.name = name.value_or("Computer");
    device.platform = kPlatform;
    device.model = text::toValidUtf8(meaningful(readSmallFile(sources.productNameFile)).value_or(""));
    device.appVersion = sources.appVersion;
    return device;
}

}  // namespace quarn
