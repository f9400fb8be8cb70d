/*
 * Notes the files it is asked to reveal or open, in one list for each kind, and starts no
 * application.
 */
#pragma once

#include "app/FileLauncher.hpp"

#include <filesystem>
#include <vector>

namespace quarn::test {

class FakeFileLauncher : public FileLauncher {
public:
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> opened;

    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }
    void open(const std::filesystem::path& file) override { opened.push_back(file); }
};

}  // namespace quarn::test
