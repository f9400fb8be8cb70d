/*
 * Checks that a secret key takes exactly 32 bytes, differs on a single changed bit and leaves only
 * zeros in its memory once destroyed.
 */
#include "sync/SecretKey.hpp"

#include <gtest/gtest.h>

#include <new>

namespace quarn {
namespace {

// Gives 1, 2, 3 and so on. At the sizes used here no byte is zero, which the wipe test needs to
// tell wiped from untouched.
std::vector<uint8_t> counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    return bytes;
}

TEST(SecretKey, TakesExactlyThirtyTwoBytes) {
    EXPECT_FALSE(SecretKey::fromBytes(counting(31)).has_value());
    EXPECT_FALSE(SecretKey::fromBytes(counting(33)).has_value());
    EXPECT_FALSE(SecretKey::fromBytes({}).has_value());
    auto key = SecretKey::fromBytes(counting(32));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(std::vector<uint8_t>(key->bytes().begin(), key->bytes().end()), counting(32));
}

TEST(SecretKey, ComparesByEveryByte) {
    auto bytes = counting(32);
    SecretKey key = *SecretKey::fromBytes(bytes);
    SecretKey copy = key;
    EXPECT_TRUE(copy == key);
    // The first, an inner and the last byte, so a comparison that stops early is caught.
    for (size_t at : {size_t{0}, size_t{17}, size_t{31}}) {
        auto other = bytes;
        other[at] ^= 0x01;
        EXPECT_FALSE(*SecretKey::fromBytes(other) == key) << at;
    }
    EXPECT_FALSE(SecretKey::random() == SecretKey::random());
}

TEST(SecretKey, WipesItsBytesWhenDestroyed) {
    // This buffer outlives the key placed in it, so its bytes can be inspected after the
    // destructor has run.
    alignas(SecretKey) unsigned char storage[sizeof(SecretKey)];
    auto bytes = counting(32);
    auto* key = new (storage) SecretKey(std::span<const uint8_t, 32>(bytes.data(), 32));
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), key->bytes().begin()));
    key->~SecretKey();
    EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage), [](unsigned char b) { return b == 0; }));
}

}  // namespace
}  // namespace quarn
