#pragma once

#include "base/Dates.hpp"
#include "base/Property.hpp"
#include "base/Uuid.hpp"
#include "tabs/DownloadRisk.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

class DownloadOrigin;
class DownloadTask;

// One download, running or past. The download manager changes it; views
// observe the properties.
class DownloadItem {
public:
    struct State {
        enum class Kind { failed, inProgress, paused, finished, cancelled };
        Kind kind = Kind::inProgress;
        std::string message;  // only for `failed`

        static State failed(std::string message) { return {Kind::failed, std::move(message)}; }
        static State inProgress() { return {Kind::inProgress, {}}; }
        static State paused() { return {Kind::paused, {}}; }
        static State finished() { return {Kind::finished, {}}; }
        static State cancelled() { return {Kind::cancelled, {}}; }

        bool operator==(const State&) const = default;
    };

    DownloadItem(Uuid id, std::string sourceHost, bool isPrivate, Date startedAt);

    DownloadItem(const DownloadItem&) = delete;
    DownloadItem& operator=(const DownloadItem&) = delete;

    const Uuid id;
    const std::string sourceHost;
    const bool isPrivate;
    const Date startedAt;

    Property<std::string> filename;
    Property<std::optional<std::filesystem::path>> destination;
    Property<State> state{State::inProgress()};
    Property<double> fraction{0};
    Property<int64_t> bytesReceived{0};
    Property<int64_t> bytesExpected{-1};
    Property<DownloadRisk> risk{DownloadRisk::normal};

    // Where the engine writes while the download replaces an existing file
    // at `destination`: renamed over it only once complete, so a failed or
    // cancelled download leaves the old file as it was. Absent once renamed.
    std::optional<std::filesystem::path> partialFile;
    // The running download; absent once it ended.
    std::shared_ptr<DownloadTask> download;
    // What the engine gave to continue after a pause or failure.
    std::optional<std::string> resumeData;
    std::weak_ptr<DownloadOrigin> originWebView;
    // Where the file came from and the page that led to it, for the file's
    // extended attributes.
    std::optional<std::string> originURL;
    std::optional<std::string> referrerURL;

    bool is(State::Kind kind) const { return state().kind == kind; }

    // Paused, with resume data, and the web view it started in still exists.
    bool canResume() const;
    // Has a destination and something exists at its path.
    bool fileExists() const;
};

}  // namespace quarn
