/*
 * Owns a uniquely named folder from construction to destruction; the constructor throws if it
 * cannot be made, while errors on removal are dropped, since a destructor must not throw.
 */
#include "support/TempDirectory.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quarn::test {

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarn-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path from
    // here on.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace quarn::test
