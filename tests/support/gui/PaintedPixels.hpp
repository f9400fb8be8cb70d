#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace quarn::test {

// What `draw` appends to a snapshot, painted by the software renderer's own node
// drawing onto a clear `width` x `height` image at `scale`: the image's bytes, row
// after row.
std::vector<uint8_t> painted(int width, int height, int scale, const std::function<void(GtkSnapshot*)>& draw);

// The largest difference between two pictures' bytes of the same size.
int worstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace quarn::test
