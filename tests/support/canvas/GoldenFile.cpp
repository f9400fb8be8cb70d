/*
 * Reads the stored text whole and compares it byte for byte with the actual one, or overwrites it
 * when the environment asks; an empty result means success either way.
 */
#include "support/canvas/GoldenFile.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quarn::test {

std::string compareWithGolden(const std::string& relativePath, const std::string& actual) {
    std::string path = std::string(QUARN_SOURCE_DIR) + "/tests/" + relativePath;
    // Only the exact value "1" rewrites the file; "0" or "true" still compares.
    if (const char* update = std::getenv("QUARN_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        return out ? "" : "could not write " + path;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return "missing golden file " + path;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string expected = buffer.str();
    if (expected == actual) return "";
    return "differs from " + relativePath + "\n--- expected\n" + expected + "\n--- actual\n" + actual;
}

}  // namespace quarn::test
