#pragma once

#include "base/Files.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

namespace quarn::test {

// While alive, reading any of `paths` through files::readWholeFile fails with
// `error`, as a file without read permission, on a failing disk or with no
// descriptors left would; every other file reads as usual. One at a time.
class FailingReads {
public:
    explicit FailingReads(std::vector<std::filesystem::path> paths, std::errc error = std::errc::permission_denied);

    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

private:
    files::ReadOverride override_;
};

}  // namespace quarn::test
