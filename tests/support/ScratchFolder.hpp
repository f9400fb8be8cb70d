#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarn::test {

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "quarn-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

    // The names of the entries directly inside `folder` (default: this folder), sorted.
    std::vector<std::string> entries(const std::filesystem::path& folder = {}) const;

private:
    std::filesystem::path path_;
};

// Removes the scratch folders still there, for a process about to end without
// running destructors (a benchmark whose windows live to the end).
void removeScratchFoldersLeft();

// Test-side file helpers: whole-file text, throwing on failure.
std::string readText(const std::filesystem::path& file);
void writeText(const std::filesystem::path& file, const std::string& text);

}  // namespace quarn::test
