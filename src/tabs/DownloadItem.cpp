/*
 * Answers from an item's current state whether it can be continued and whether its file is on
 * disk.
 */
#include "tabs/DownloadItem.hpp"

#include "tabs/DownloadOrigin.hpp"

#include <system_error>

namespace quarn {

DownloadItem::DownloadItem(Uuid id, std::string sourceHost, bool isPrivate, Date startedAt)
    : id(id), sourceHost(std::move(sourceHost)), isPrivate(isPrivate), startedAt(startedAt) {}

bool DownloadItem::canResume() const {
    return is(State::Kind::paused) && resumeData.has_value() && !originWebView.expired();
}

bool DownloadItem::fileExists() const {
    if (!destination()) return false;
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as existing; an error gives
    // false.
    return std::filesystem::exists(std::filesystem::symlink_status(*destination(), error));
}

}  // namespace quarn
