#pragma once

#include "tabs/DownloadTask.hpp"

#include <memory>
#include <vector>

typedef struct _WebKitDownload WebKitDownload;

namespace quarn {

// A WebKitDownload as a DownloadTask. The destination is asked for
// asynchronously; the engine waits until the delegate answers, and an answer
// that never comes abandons the download. A download without a delegate gets
// no destination.
class WebKitDownloadTask : public DownloadTask, public std::enable_shared_from_this<WebKitDownloadTask> {
public:
    // The one task of this download: wrapping it again gives the same object
    // while that lives.
    static std::shared_ptr<WebKitDownloadTask> forDownload(WebKitDownload* download);

    ~WebKitDownloadTask() override;
    WebKitDownloadTask(const WebKitDownloadTask&) = delete;
    WebKitDownloadTask& operator=(const WebKitDownloadTask&) = delete;

    WebKitDownload* download() const { return download_; }

    void setDelegate(Delegate* delegate) override { delegate_ = delegate; }
    std::optional<std::string> originalRequestURL() const override;
    void cancel() override;
    // WebKitGTK cannot resume a download: it is cancelled and `done` gets
    // nothing once WebKit reports the download's end.
    void cancelProducingResumeData(std::function<void(std::optional<std::string>)> done) override;

private:
    struct Private;
    explicit WebKitDownloadTask(WebKitDownload* download);
    void connectSignals();
    void reportProgress();
    void answerResumeData();

    WebKitDownload* download_;  // strong reference
    Delegate* delegate_ = nullptr;
    std::vector<unsigned long> handlers_;
    bool failed_ = false;
    std::function<void(std::optional<std::string>)> resumeDataAnswer_;
};

}  // namespace quarn
