#include "sync/SyncPayloadEncoder.hpp"

#include <charconv>
#include <cmath>

namespace quarn {

namespace {

void appendScalar(const Json& value, std::string& out) {
    // Strings, flags and integers as the project's writer has them: "/" unescaped,
    // UTF-8 kept, ill-formed UTF-8 as U+FFFD.
    out += json::write(value);
}

void appendDouble(double value, std::string& out) {
    if (!std::isfinite(value)) throw JsonError("a number that is not finite cannot be written");
    // The shortest text that reads back as the same double (the JSON writer's own
    // digits are not always the shortest).
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) throw JsonError("a number could not be written");
    out.append(buffer, end);
}

void append(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::object: {
            // The std::map behind Json keeps the keys in ascending byte order.
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ',';
                first = false;
                appendScalar(Json(key), out);
                out += ':';
                append(member, out);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                append(element, out);
            }
            out += ']';
            break;
        }
        case Json::value_t::number_float:
            appendDouble(value.get<double>(), out);
            break;
        case Json::value_t::binary:
        case Json::value_t::discarded:
            throw JsonError("a value without a JSON form cannot be written");
        default:
            appendScalar(value, out);
            break;
    }
}

}  // namespace

std::string SyncPayloadEncoder::write(const Json& value) {
    std::string out;
    append(value, out);
    return out;
}

}  // namespace quarn
