#pragma once

#include "app/FileLauncher.hpp"

namespace quarn {

// Reveals files through the file manager's D-Bus interface
// (org.freedesktop.FileManager1.ShowItems) and opens them with the default
// application. Neither blocks the main loop.
class DesktopFileLauncher : public FileLauncher {
public:
    // Without a file manager on the bus, the folder holding the file is opened instead.
    void reveal(const std::filesystem::path& file) override;
    void open(const std::filesystem::path& file) override;
};

}  // namespace quarn
