/*
 * Creates uniquely named temporary folders and deletes them with their objects, and offers text
 * file helpers. A process-wide set, guarded by its own mutex, lists each folder from construction
 * to destruction, and removeScratchFoldersLeft clears what is still in it.
 */
#include "support/ScratchFolder.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace quarn::test {

namespace fs = std::filesystem;

namespace {

// The folders made and not yet removed, for a process that ends without its destructors.
struct Live {
    std::mutex mutex;
    std::set<fs::path> folders;
};

Live& live() {
    static auto* folders = new Live;  // outlives every folder, even static ones
    return *folders;
}

void removeFolder(const fs::path& path) {
    std::error_code ignored;
    // A test may have taken away the owner's rights to the folder, which would block deleting its
    // contents. Errors are dropped, as this also runs from a destructor.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("cannot create a scratch folder");
    path_ = buffer.data();
    std::lock_guard guard(live().mutex);
    live().folders.insert(path_);
}

ScratchFolder::~ScratchFolder() {
    {
        // The lock covers only the set, so a slow deletion does not hold up other folders.
        std::lock_guard guard(live().mutex);
        live().folders.erase(path_);
    }
    removeFolder(path_);
}

void removeScratchFoldersLeft() {
    std::lock_guard guard(live().mutex);
    for (const auto& folder : live().folders) removeFolder(folder);
    live().folders.clear();
}

std::vector<std::string> ScratchFolder::entries(const fs::path& folder) const {
    std::vector<std::string> names;
    std::error_code error;
    // An empty argument means the scratch folder itself; one that cannot be opened gives an empty
    // list, not an exception.
    for (const auto& entry : fs::directory_iterator(folder.empty() ? path_ : folder, error))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream out;
    // For an empty file this sets out's fail bit, yet str() still returns "".
    out << in.rdbuf();
    return out.str();
}

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace quarn::test
