#pragma once

#include <cstddef>

namespace quarn::icuUse {

// The locale services (kept number and date formatters, the grapheme break
// iterator) this process has set up so far. Each one loads locale data, so a
// start that needs none should make none; tests read the count.
void noteServiceMade();
size_t servicesMade();

}  // namespace quarn::icuUse
