#pragma once

#include <string>

namespace quarn::test {

// Compares `actual` with the golden file tests/<relativePath> of the source
// tree. With QUARN_UPDATE_GOLDENS=1 in the environment the file is rewritten
// with `actual` instead (review the diff before committing it).
// Gives an empty text on a match, else a description of the difference.
std::string compareWithGolden(const std::string& relativePath, const std::string& actual);

}  // namespace quarn::test
