#pragma once

#include <string_view>

namespace quarn {

// How dangerous a downloaded file is to open, by its extension.
enum class DownloadRisk { normal, executable, archive };

// Only the last extension counts, in any case: "report.pdf.exe" is executable,
// "backup.tar.gz" an archive, "setup.exe.txt" normal.
DownloadRisk downloadRisk(std::string_view fileName);

// The file name's extension: the text after the last "." of its last path component.
std::string_view pathExtension(std::string_view fileName);

}  // namespace quarn
