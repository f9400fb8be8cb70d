#pragma once

#include <filesystem>

namespace quarn {

// Hands files to the desktop. Failures are not reported.
class FileLauncher {
public:
    virtual ~FileLauncher() = default;

    // Shows the file selected in the file manager.
    virtual void reveal(const std::filesystem::path& file) = 0;

    // Opens the file with its default application.
    virtual void open(const std::filesystem::path& file) = 0;
};

}  // namespace quarn
