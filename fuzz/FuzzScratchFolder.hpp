/*
 * Gives a fuzz harness a real directory to read from: the first shared() call creates it, write()
 * puts the input there as a file, and clear() empties it so the next input starts with no
 * leftovers. The object is a function-local static, so its destructor runs at normal process exit.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace quarn::fuzz {

// A private folder for harnesses that go through the stores' own file loading. Made
// once per process, emptied after every input, removed at exit.
class FuzzScratchFolder {
public:
    static FuzzScratchFolder& shared() {
        static FuzzScratchFolder folder;
        return folder;
    }

    const std::filesystem::path& path() const { return path_; }

    void write(const std::filesystem::path& relative, std::string_view bytes) const {
        const auto file = path_ / relative;
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    void clear() const {
        std::error_code ec;
        // Removes what the folder holds but not the folder, because path_ must stay valid for the
        // next input.
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

    ~FuzzScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    FuzzScratchFolder() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "quarn-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }

    std::filesystem::path path_;
};

}  // namespace quarn::fuzz
