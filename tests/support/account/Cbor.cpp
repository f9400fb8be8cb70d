/*
 * Translates between the Value tree and libcbor's reference-counted items. Encoding builds an item
 * tree recursively and serializes it; decoding loads one item and converts it back, giving up on
 * the whole tree when any nested part is unsupported. Failures while encoding throw, while
 * unacceptable input to decode gives an empty result. ItemRef holds the references on both paths,
 * so they are released on exceptions and early returns too.
 */
#include "support/account/Cbor.hpp"

#include <cbor.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>

namespace quarn::test::cbor {

namespace {

// Owns one reference to an item and drops it at the end of the scope. A null item means a libcbor
// constructor failed, so it throws at once.
struct ItemRef {
    cbor_item_t* item;
    explicit ItemRef(cbor_item_t* i) : item(i) {
        if (!item) throw std::runtime_error("cbor: out of memory");
    }
    ~ItemRef() {
        if (item) cbor_decref(&item);
    }
    ItemRef(const ItemRef&) = delete;
    ItemRef& operator=(const ItemRef&) = delete;
};

// The shortest form, as CTAP's canonical CBOR writes integers.
cbor_item_t* buildInteger(int64_t v) {
    const bool negative = v < 0;
    // CBOR stores a negative v as -1 - v: -1 becomes 0 and -7 becomes 6. Adding one before
    // negating keeps the smallest int64_t from overflowing.
    const uint64_t n = negative ? static_cast<uint64_t>(-(v + 1)) : static_cast<uint64_t>(v);
    // The width follows n, not v: 300 takes 16 bits, while -256 has n = 255 and still fits in 8.
    if (n <= 0xff) return negative ? cbor_build_negint8(uint8_t(n)) : cbor_build_uint8(uint8_t(n));
    if (n <= 0xffff) return negative ? cbor_build_negint16(uint16_t(n)) : cbor_build_uint16(uint16_t(n));
    if (n <= 0xffffffff) return negative ? cbor_build_negint32(uint32_t(n)) : cbor_build_uint32(uint32_t(n));
    return negative ? cbor_build_negint64(n) : cbor_build_uint64(n);
}

// Returns an item with one reference that belongs to the caller, who wraps it in an ItemRef. A
// null from a scalar constructor is passed on and caught there.
cbor_item_t* build(const Value& value) {
    return std::visit(
        [](const auto& v) -> cbor_item_t* {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int64_t>) {
                return buildInteger(v);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return cbor_build_bytestring(v.data(), v.size());
            } else if constexpr (std::is_same_v<T, std::string>) {
                return cbor_build_stringn(v.data(), v.size());
            } else if constexpr (std::is_same_v<T, bool>) {
                return cbor_build_bool(v);
            } else if constexpr (std::is_same_v<T, Array>) {
                ItemRef array(cbor_new_definite_array(v.size()));
                for (const auto& element : v) {
                    ItemRef child(build(element));
                    // The array takes its own reference to the element, so child can release ours
                    // at the end of the pass.
                    if (!cbor_array_push(array.item, child.item)) throw std::runtime_error("cbor: array");
                }
                // The count goes from 1 to 2 here and back to 1 when the ItemRef is destroyed,
                // which leaves the caller one reference.
                return cbor_incref(array.item);
            } else {
                ItemRef map(cbor_new_definite_map(v.size()));
                for (const auto& [key, entry] : v) {
                    ItemRef k(build(key));
                    ItemRef e(build(entry));
                    // As with arrays, the map keeps its own references to key and value. Entries
                    // go in as they are ordered in the vector; nothing is sorted here, so a caller
                    // that needs canonical key order must supply it.
                    if (!cbor_map_add(map.item, cbor_pair{k.item, e.item})) throw std::runtime_error("cbor: map");
                }
                return cbor_incref(map.item);
            }
        },
        value.data);
}

// Borrows the item and copies everything out of it, so the result stays valid after the item is
// released.
std::optional<Value> convert(const cbor_item_t* item) {
    switch (cbor_typeof(item)) {
    case CBOR_TYPE_UINT: {
        const uint64_t n = cbor_get_int(item);
        if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return Value(static_cast<int64_t>(n));
    }
    case CBOR_TYPE_NEGINT: {
        const uint64_t n = cbor_get_int(item);
        if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        // The reverse of buildInteger: n = 6 gives -7, and the largest n let through gives the
        // smallest int64_t without overflow.
        return Value(-static_cast<int64_t>(n) - 1);
    }
    case CBOR_TYPE_BYTESTRING:
        if (!cbor_bytestring_is_definite(item)) return std::nullopt;
        return Value(Bytes(cbor_bytestring_handle(item), cbor_bytestring_handle(item) + cbor_bytestring_length(item)));
    case CBOR_TYPE_STRING:
        if (!cbor_string_is_definite(item)) return std::nullopt;
        return Value(std::string(reinterpret_cast<const char*>(cbor_string_handle(item)), cbor_string_length(item)));
    case CBOR_TYPE_ARRAY: {
        if (!cbor_array_is_definite(item)) return std::nullopt;
        Array out;
        cbor_item_t** elements = cbor_array_handle(item);
        for (size_t i = 0; i < cbor_array_size(item); ++i) {
            auto element = convert(elements[i]);
            if (!element) return std::nullopt;
            out.push_back(std::move(*element));
        }
        return Value(std::move(out));
    }
    case CBOR_TYPE_MAP: {
        if (!cbor_map_is_definite(item)) return std::nullopt;
        Map out;
        cbor_pair* pairs = cbor_map_handle(item);
        for (size_t i = 0; i < cbor_map_size(item); ++i) {
            auto key = convert(pairs[i].key);
            auto value = convert(pairs[i].value);
            if (!key || !value) return std::nullopt;
            // Keys are compared by type and content, so the integer 1 and the text "1" are
            // different keys. The scan over earlier entries is quadratic, which is fine for the
            // small maps used here.
            for (const auto& [seen, unused] : out)
                if (seen == *key) return std::nullopt;
            out.emplace_back(std::move(*key), std::move(*value));
        }
        return Value(std::move(out));
    }
    case CBOR_TYPE_FLOAT_CTRL:
        // Booleans share this CBOR type with null, undefined and floats, and Value has no place
        // for those.
        if (cbor_is_bool(item)) return Value(cbor_get_bool(item));
        return std::nullopt;
    case CBOR_TYPE_TAG:
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

const Value* Value::find(const Value& key) const {
    const Map* entries = map();
    if (!entries) return nullptr;
    // Returns a pointer into this map, valid while the map is unchanged. If a hand-built map
    // repeats a key, the first entry wins.
    for (const auto& [k, v] : *entries)
        if (k == key) return &v;
    return nullptr;
}

Bytes encode(const Value& value) {
    ItemRef item(build(value));
    unsigned char* buffer = nullptr;
    size_t capacity = 0;
    // libcbor allocates the buffer; a length of 0 means failure, as even the smallest item takes
    // one byte.
    const size_t length = cbor_serialize_alloc(item.item, &buffer, &capacity);
    if (length == 0) throw std::runtime_error("cbor: serialize");
    Bytes out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

// Bytes after the first item are not an error, so a caller that expects a single item must compare
// consumed with the input size.
std::optional<Value> decode(std::span<const uint8_t> data, size_t* consumed) {
    cbor_load_result result{};
    cbor_item_t* item = cbor_load(data.data(), data.size(), &result);
    if (!item || result.error.code != CBOR_ERR_NONE) {
        if (item) cbor_decref(&item);
        return std::nullopt;
    }
    ItemRef owner(item);
    // Set before the conversion, so it also has a value when a well-formed item is then turned
    // down by convert. Malformed input leaves it untouched.
    if (consumed) *consumed = result.read;
    return convert(item);
}

}  // namespace quarn::test::cbor
