#pragma once

#include <cstdint>
#include <string>

namespace quarn::test {

// A picture of width × height pixels filled with one colour (0xRRGGBBAA),
// encoded by gdk-pixbuf as `type` ("png", "jpeg"), with or without an alpha channel.
std::string pictureBytes(int width, int height, uint32_t rgba, const char* type = "png", bool alpha = false);

}  // namespace quarn::test
