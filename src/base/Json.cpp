/*
 * Parses, writes and checks JSON on top of nlohmann::json. Text passes checkDepth before it
 * reaches the library's parser, and the decoders here test a value's kind before reading it, so a
 * mismatch surfaces as JsonError rather than as the library's exception. A decoding error starts
 * at the failing value without a path; each enclosing reader then throws a copy with its own key
 * or index put in front.
 */
#include "base/Json.hpp"

#include <cmath>

namespace quarn {

namespace {

std::string joinPath(std::string head, const std::string& tail) {
    // An index follows its key without a dot: "items" in front of "[2].id" gives "items[2].id".
    if (tail.empty()) return head;
    if (tail.front() != '[') head += '.';
    return head + tail;
}

[[noreturn]] void wrongKind(std::string_view expected, const Json& found) {
    throw JsonError("expected " + std::string(expected) + ", found " + json::kindName(found));
}

}  // namespace

// The base class is initialised first, so it reads both strings before the members move them away.
JsonError::JsonError(std::string problem, std::string path)
    : std::runtime_error(path.empty() ? problem : path + ": " + problem),
      problem_(std::move(problem)),
      path_(std::move(path)) {}

JsonError JsonError::insideKey(std::string_view key) const {
    return JsonError(problem_, joinPath(std::string(key), path_));
}

JsonError JsonError::insideIndex(size_t index) const {
    return JsonError(problem_, joinPath("[" + std::to_string(index) + "]", path_));
}

namespace json {

std::string kindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number";
        case Json::value_t::binary: return "binary data";
        case Json::value_t::discarded: break;
    }
    return "nothing";
}

void expectObject(const Json& value) {
    if (!value.is_object()) wrongKind("an object", value);
}

void expectArray(const Json& value) {
    if (!value.is_array()) wrongKind("an array", value);
}

namespace {

// Counts brackets outside strings. Exact for valid JSON; invalid text is
// refused by the parser whatever this finds.
void checkDepth(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character: in "a\"[" the inner quote does not end the string, so
            // the bracket after it is not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                throw JsonError("not valid JSON (nested deeper than " + std::to_string(kMaxDepth) + " levels)");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

}  // namespace

Json parse(std::string_view text) {
    checkDepth(text);
    try {
        return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true,
                           /*ignore_comments=*/false);
    } catch (const Json::exception& e) {
        // Syntax errors, and numbers out of a double's range ("1e400").
        throw JsonError(std::string("not valid JSON (") + e.what() + ")");
    }
}

std::string write(const Json& value) {
    return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

const Json* member(const Json& object, std::string_view key) {
    expectObject(object);
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    // Points into object, so it holds only while object lives and is not changed.
    return &*it;
}

namespace detail {

int64_t decodeSigned(const Json& j, int64_t min, int64_t max) {
    // is_number_integer is also true for unsigned numbers, which the parser uses for integers
    // without a minus sign; they belong to the next branch.
    if (j.is_number_integer() && !j.is_number_unsigned()) {
        auto v = j.get<int64_t>();
        if (v >= min && v <= max) return v;
    } else if (j.is_number_unsigned()) {
        auto v = j.get<uint64_t>();
        // Compared as unsigned because v may lie above int64's range. max must not be negative,
        // and min goes untested here, so it must be zero or less.
        if (v <= static_cast<uint64_t>(max)) return static_cast<int64_t>(v);
    } else if (j.is_number_float()) {
        double d = j.get<double>();
        // 2.0 passes and 1.5 throws. NaN throws here too, as it differs from itself, while an
        // infinity passes and fails the range check below.
        if (d != std::trunc(d)) throw JsonError("expected an integer, found " + j.dump());
        // Converting a double outside int64's range is undefined, so this comes before the cast.
        // The upper bound is 2^63, one past the largest int64, hence the strict comparison.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            auto v = static_cast<int64_t>(d);
            if (v >= min && v <= max) return v;
        }
    } else {
        wrongKind("an integer", j);
    }
    // Values of the right kind but out of range end up here: 300 read as int8_t arrives as
    // unsigned, exceeds 127 and falls through.
    throw JsonError("integer out of range: " + j.dump());
}

uint64_t decodeUnsigned(const Json& j, uint64_t max) {
    if (j.is_number_unsigned()) {
        auto v = j.get<uint64_t>();
        if (v <= max) return v;
    } else if (j.is_number_integer()) {
        // a negative integer
    } else if (j.is_number_float()) {
        double d = j.get<double>();
        if (d != std::trunc(d)) throw JsonError("expected an integer, found " + j.dump());
        // The bound is 2^64, and the tests run left to right, so the cast is reached only with a
        // value that fits.
        if (d >= 0 && d < 18446744073709551616.0 && static_cast<uint64_t>(d) <= max) return static_cast<uint64_t>(d);
    } else {
        wrongKind("an integer", j);
    }
    throw JsonError("integer out of range: " + j.dump());
}

}  // namespace detail

}  // namespace json

bool JsonCodec<bool>::decode(const Json& j) {
    if (!j.is_boolean()) wrongKind("a boolean", j);
    return j.get<bool>();
}

std::string JsonCodec<std::string>::decode(const Json& j) {
    if (!j.is_string()) wrongKind("a string", j);
    return j.get<std::string>();
}

double JsonCodec<double>::decode(const Json& j) {
    // Integers count as numbers too, so 3 reads as 3.0; beyond 2^53 they may be rounded.
    if (!j.is_number()) wrongKind("a number", j);
    return j.get<double>();
}

Json JsonCodec<double>::encode(double v) {
    // The library would write such a number as null, which member() would later take for an absent
    // value.
    if (!std::isfinite(v)) throw JsonError("a number that is not finite cannot be written");
    return v;
}

Uuid JsonCodec<Uuid>::decode(const Json& j) {
    auto text = JsonCodec<std::string>::decode(j);
    if (auto u = Uuid::parse(text)) return *u;
    throw JsonError("not a UUID: \"" + text + "\"");
}

}  // namespace quarn
