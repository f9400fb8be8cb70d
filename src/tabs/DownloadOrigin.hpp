#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

class DownloadTask;

// The web view a download started in. The download manager holds it weakly:
// once the view is gone, the download can no longer be resumed.
class DownloadOrigin {
public:
    virtual ~DownloadOrigin() = default;

    // The page address the view shows now, if any.
    virtual std::optional<std::string> currentAddress() const = 0;

    // Starts a new download from resume data; `done` receives it, or nullptr
    // when the engine cannot resume.
    virtual void resumeDownload(const std::string& resumeData,
                                std::function<void(std::shared_ptr<DownloadTask>)> done) = 0;
};

}  // namespace quarn
