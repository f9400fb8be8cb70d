/*
 * Installs a read override that answers for the listed paths with an unreadable result carrying
 * the chosen error, and declines every other path by returning nothing.
 */
#include "support/base/FailingReads.hpp"

#include <algorithm>

namespace quarn::test {

namespace fs = std::filesystem;

FailingReads::FailingReads(std::vector<fs::path> paths, std::errc error)
    : override_([failing = std::move(paths), error](const fs::path& path) -> std::optional<files::ReadResult> {
          // Paths are compared as normalised text: "a/./b" matches "a/b", but symbolic links are
          // not followed.
          const auto wanted = path.lexically_normal();
          if (std::ranges::none_of(failing, [&](const fs::path& f) { return f.lexically_normal() == wanted; }))
              return std::nullopt;
          files::ReadResult failed;
          failed.status = files::ReadStatus::unreadable;
          failed.error = std::make_error_code(error);
          return failed;
      }) {}

}  // namespace quarn::test
