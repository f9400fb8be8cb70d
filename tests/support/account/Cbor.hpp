#pragma once

#include "base/Base64.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The CBOR of WebAuthn (attestation objects, COSE keys) as a small value tree,
// written and read with libcbor.
namespace quarn::test::cbor {

struct Value;
using Array = std::vector<Value>;
using Map = std::vector<std::pair<Value, Value>>;  // in the order written

struct Value {
    std::variant<int64_t, Bytes, std::string, bool, Array, Map> data;

    Value(int64_t n) : data(n) {}
    Value(int n) : data(int64_t{n}) {}
    Value(Bytes b) : data(std::move(b)) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(bool b) : data(b) {}
    Value(Array a) : data(std::move(a)) {}
    Value(Map m) : data(std::move(m)) {}

    const int64_t* integer() const { return std::get_if<int64_t>(&data); }
    const Bytes* bytes() const { return std::get_if<Bytes>(&data); }
    const std::string* text() const { return std::get_if<std::string>(&data); }
    const Array* array() const { return std::get_if<Array>(&data); }
    const Map* map() const { return std::get_if<Map>(&data); }

    // The value of a map entry whose key equals `key`; null when absent or not a map.
    const Value* find(const Value& key) const;

    friend bool operator==(const Value&, const Value&) = default;
};

Bytes encode(const Value& value);

// One item from the start of `data`; `consumed` tells how many bytes it took.
// Nothing for malformed input, indefinite lengths, tags, floats, integers beyond
// 64-bit signed, and maps with a repeated key.
std::optional<Value> decode(std::span<const uint8_t> data, size_t* consumed = nullptr);

}  // namespace quarn::test::cbor
