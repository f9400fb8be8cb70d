/*
 * Feeds an image decoder real images encoded in memory, plus input it must refuse, and compares
 * the resulting size. Accepted images must also carry a GDK texture.
 */
#include "platform/gtk/PixbufImageDecoder.hpp"

#include "platform/gtk/TextureImage.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace quarn;

namespace {

std::string encode(int width, int height, const char* format) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, &error, nullptr);
    g_object_unref(pixbuf);
    if (!ok) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return {};
    }
    // The size is passed because encoded images contain zero bytes, which would end a C string
    // early.
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

// The CRC-32 that PNG uses, one bit at a time. `0u - (crc & 1u)` is all ones when the low bit is
// set and zero otherwise, so the polynomial is applied only when needed.
uint32_t crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first: 100000 is 0x000186A0 and is written as 00 01 86 A0.
void putBigEndian(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// A well-formed PNG whose header declares a size it does not hold.
std::string pngDeclaring(uint32_t width, uint32_t height) {
    std::string png = encode(1, 1, "png");
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, 5 more bytes, CRC.
    putBigEndian(png, 16, width);
    putBigEndian(png, 20, height);
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12. Left stale,
    // it could get the image refused for the wrong reason.
    putBigEndian(png, 29, crc32(std::string_view(png).substr(12, 17)));
    return png;
}

}  // namespace

TEST(PixbufImageDecoder, DecodesIconsAndRefusesWhatIsNotOne) {
    PixbufImageDecoder decoder;
    // Large images shrink to a width of 64 in proportion: 256 x 128 becomes 64 x 32. For 2048 x 8
    // the height would be 0.25 and is kept at 1.
    struct Case {
        std::string name;
        std::string bytes;
        int width;  // 0: no image
        int height;
    } cases[] = {
        {"png 32", encode(32, 32, "png"), 32, 32},
        {"ico 16", encode(16, 16, "ico"), 16, 16},
        {"large png, scaled down", encode(256, 128, "png"), 64, 32},
        {"html", "<!doctype html><title>x</title>", 0, 0},
        {"empty", "", 0, 0},
        {"cut-off png", encode(32, 32, "png").substr(0, 40), 0, 0},
        {"declares 100000 x 100000", pngDeclaring(100000, 100000), 0, 0},
        {"real 3000 x 1", encode(3000, 1, "png"), 0, 0},
        {"real 2048 x 8", encode(2048, 8, "png"), 64, 1},
    };
    for (const auto& c : cases) {
        auto image = decoder.decode(c.bytes);
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr) << c.name;
            continue;
        }
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->pixelWidth(), c.width) << c.name;
        EXPECT_EQ(image->pixelHeight(), c.height) << c.name;
        auto* texture = dynamic_cast<TextureImage*>(image.get());
        ASSERT_TRUE(texture) << c.name;
        EXPECT_TRUE(GDK_IS_TEXTURE(texture->texture())) << c.name;
    }
}
