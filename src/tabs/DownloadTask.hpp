#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quarn {

// One running download of the web engine, as the download manager sees it.
// Implemented over WebKitDownload by the platform; tests use fakes. Every
// call and every report happens on the main thread.
class DownloadTask {
public:
    // Receives the download's reports. A task reports nothing once its
    // delegate is cleared.
    class Delegate {
    public:
        virtual ~Delegate() = default;

        // The engine needs a file. `answer` must be called once, now or later:
        // with a path to write to, or with nothing to abandon the download.
        // `expectedContentLength` is -1 when the server did not say.
        virtual void decideDestination(DownloadTask& task, int64_t expectedContentLength,
                                       const std::string& suggestedFilename,
                                       std::function<void(std::optional<std::filesystem::path>)> answer) = 0;

        // The engine created the file it writes to.
        virtual void downloadCreatedDestination(DownloadTask& task, const std::filesystem::path& destination) = 0;

        // `fraction` 0 to 1; `totalUnits` -1 when unknown.
        virtual void downloadProgressed(DownloadTask& task, double fraction, int64_t completedUnits,
                                        int64_t totalUnits) = 0;

        virtual void downloadDidFinish(DownloadTask& task) = 0;

        // `cancelled`: the download was cancelled rather than broken.
        // `resumeData`: what the engine offers to continue later, if anything.
        virtual void downloadDidFail(DownloadTask& task, bool cancelled, const std::string& description,
                                     std::optional<std::string> resumeData) = 0;
    };

    virtual ~DownloadTask() = default;

    // Reports go to `delegate` from now on; nullptr stops them.
    virtual void setDelegate(Delegate* delegate) = 0;

    // The address of the download's first request, if the engine knows it.
    virtual std::optional<std::string> originalRequestURL() const = 0;

    virtual void cancel() = 0;

    // Cancels and asks for resume data; `done` receives it (nothing when the
    // engine cannot resume this download), possibly later.
    virtual void cancelProducingResumeData(std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace quarn
