/*
 * Translates the signals of a WebKit download into delegate calls, and cancel requests into calls
 * on the download. forDownload finds or makes the task for a download and connects its signals.
 * The delegate is asked for a destination through a callback it may answer later, then hears of
 * progress and of the end. A pending resume-data request is answered after the delegate has been
 * told of that end.
 */
#include "platform/webkit/WebKitDownloadTask.hpp"

#include <webkit/webkit.h>

#include <utility>

namespace quarn {

namespace {

constexpr const char* kTaskKey = "quarn-download-task";

// Gives -1 for an unknown length, which covers both a missing response and a reported length of 0.
// A length of 5000 comes back as 5000, while an empty file looks the same as an unknown size.
int64_t expectedLength(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
    return length > 0 ? static_cast<int64_t>(length) : -1;
}

// The engine waits for a destination until it gets one or the download is
// cancelled; this makes sure one of the two happens exactly once.
class PendingDestination {
public:
    explicit PendingDestination(WebKitDownload* download) : download_(WEBKIT_DOWNLOAD(g_object_ref(download))) {}
    // Runs when the last copy of the answer callback is gone, so a delegate that drops the
    // callback unanswered cancels the download instead of leaving it waiting.
    ~PendingDestination() {
        if (!answered_) webkit_download_cancel(download_);
        g_object_unref(download_);
    }
    PendingDestination(const PendingDestination&) = delete;
    PendingDestination& operator=(const PendingDestination&) = delete;

    void answer(const std::optional<std::filesystem::path>& destination) {
        if (answered_) return;
        // Set first, so a second answer does nothing, even one made from within the calls below.
        answered_ = true;
        if (!destination) {
            webkit_download_cancel(download_);
            return;
        }
        // The path is a file the manager has just created exclusively for
        // this download: its own name, or a partial file beside one it is to
        // replace once complete. With overwriting off, WebKit refuses any
        // existing destination and then deletes it.
        webkit_download_set_allow_overwrite(download_, TRUE);
        webkit_download_set_destination(download_, destination->c_str());
    }

private:
    WebKitDownload* download_;
    bool answered_ = false;
};

}  // namespace

struct WebKitDownloadTask::Private {
    // Gives null once the last owner has let go. Otherwise the returned pointer keeps the task
    // alive to the end of the signal handler, even if the delegate drops its own during the call.
    static std::shared_ptr<WebKitDownloadTask> lock(gpointer self) {
        return static_cast<WebKitDownloadTask*>(self)->weak_from_this().lock();
    }

    static gboolean decideDestination(WebKitDownload* download, gchar* suggestedFilename, gpointer self) {
        auto task = lock(self);
        // Shared because std::function needs a copyable callable and PendingDestination cannot be
        // copied. All copies of the callback thus share one answered_ flag.
        auto pending = std::make_shared<PendingDestination>(download);
        if (!task || !task->delegate_) {
            pending->answer(std::nullopt);
            return TRUE;
        }
        task->delegate_->decideDestination(*task, expectedLength(download), suggestedFilename ? suggestedFilename : "",
                                           [pending](std::optional<std::filesystem::path> destination) {
                                               pending->answer(destination);
                                           });
        // TRUE tells WebKit that the destination is being dealt with, even if the answer comes
        // after this handler returns.
        return TRUE;
    }

    static void createdDestination(WebKitDownload*, gchar* destination, gpointer self) {
        auto task = lock(self);
        if (task && task->delegate_ && destination) task->delegate_->downloadCreatedDestination(*task, destination);
    }

    static void progressChanged(GObject*, GParamSpec*, gpointer self) {
        if (auto task = lock(self)) task->reportProgress();
    }

    // Arriving bytes trigger a report as well as changes of the estimate, since the delegate is
    // given both figures.
    static void receivedData(WebKitDownload*, guint64, gpointer self) {
        if (auto task = lock(self)) task->reportProgress();
    }

    static void failed(WebKitDownload*, GError* error, gpointer self) {
        auto task = lock(self);
        if (!task) return;
        // Set even without a delegate, so that the "finished" signal that follows is ignored.
        task->failed_ = true;
        if (task->delegate_) {
            // g_error_matches is false for a null error, which is therefore reported as a failure
            // with an empty message, not as a cancellation.
            const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
            task->delegate_->downloadDidFail(*task, cancelled, error ? error->message : "", std::nullopt);
        }
        task->answerResumeData();
    }

    static void finished(WebKitDownload*, gpointer self) {
        auto task = lock(self);
        // WebKit also says "finished" after a failure.
        if (!task || task->failed_) return;
        if (task->delegate_) task->delegate_->downloadDidFinish(*task);
        // A download that completes before a requested cancellation takes effect still answers the
        // waiting callback here.
        task->answerResumeData();
    }
};

std::shared_ptr<WebKitDownloadTask> WebKitDownloadTask::forDownload(WebKitDownload* download) {
    if (!download) return nullptr;
    // The download stores only a weak pointer, because the task holds a strong reference to the
    // download and two strong ones would keep both alive forever. An expired entry means the
    // earlier task is gone, and a new one replaces it below.
    auto* known = static_cast<std::weak_ptr<WebKitDownloadTask>*>(g_object_get_data(G_OBJECT(download), kTaskKey));
    if (known)
        if (auto task = known->lock()) return task;
    std::shared_ptr<WebKitDownloadTask> task(new WebKitDownloadTask(download));
    // Connected only after the shared_ptr exists: the handlers reach the task through
    // weak_from_this, which gives nothing before that.
    task->connectSignals();
    g_object_set_data_full(G_OBJECT(download), kTaskKey, new std::weak_ptr<WebKitDownloadTask>(task),
                           [](gpointer p) { delete static_cast<std::weak_ptr<WebKitDownloadTask>*>(p); });
    return task;
}

WebKitDownloadTask::WebKitDownloadTask(WebKitDownload* download)
    : download_(WEBKIT_DOWNLOAD(g_object_ref(download))) {}

WebKitDownloadTask::~WebKitDownloadTask() {
    // The download can outlive the task, and its handlers hold a bare `this`, so they are removed
    // before the reference is released.
    for (gulong id : handlers_) g_signal_handler_disconnect(download_, id);
    g_object_unref(download_);
}

void WebKitDownloadTask::connectSignals() {
    handlers_ = {
        g_signal_connect(download_, "decide-destination", G_CALLBACK(Private::decideDestination), this),
        g_signal_connect(download_, "created-destination", G_CALLBACK(Private::createdDestination), this),
        g_signal_connect(download_, "received-data", G_CALLBACK(Private::receivedData), this),
        g_signal_connect(download_, "notify::estimated-progress", G_CALLBACK(Private::progressChanged), this),
        g_signal_connect(download_, "failed", G_CALLBACK(Private::failed), this),
        g_signal_connect(download_, "finished", G_CALLBACK(Private::finished), this),
    };
}

std::optional<std::string> WebKitDownloadTask::originalRequestURL() const {
    WebKitURIRequest* request = webkit_download_get_request(download_);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A missing request, a null address and an empty one all give nothing.
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

void WebKitDownloadTask::cancel() {
    webkit_download_cancel(download_);
}

void WebKitDownloadTask::cancelProducingResumeData(std::function<void(std::optional<std::string>)> done) {
    // Answered once WebKit has reported the end of the download, as an engine
    // that could resume would.
    resumeDataAnswer_ = std::move(done);
    webkit_download_cancel(download_);
}

void WebKitDownloadTask::answerResumeData() {
    // The slot is emptied before the call, so each stored callback runs at most once and may
    // itself store a new one. The answer is nothing in every case, as no resume data is produced.
    if (auto answer = std::exchange(resumeDataAnswer_, nullptr)) answer(std::nullopt);
}

void WebKitDownloadTask::reportProgress() {
    if (!delegate_) return;
    // After 1000 of 4000 bytes the delegate gets the engine's estimate, 1000 and 4000; with an
    // unknown length the last figure is -1.
    delegate_->downloadProgressed(*this, webkit_download_get_estimated_progress(download_),
                                  static_cast<int64_t>(webkit_download_get_received_data_length(download_)),
                                  expectedLength(download_));
}

}  // namespace quarn
