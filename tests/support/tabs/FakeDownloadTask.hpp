/*
 * Simulates one download from both sides. The code under test sets a delegate and may cancel; the
 * test calls decide, created, progress, finish or fail, which pass straight to that delegate
 * during the call. The order of these reports is up to the test, as no state is checked between
 * them.
 */
#pragma once

#include "tabs/DownloadTask.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::test {

// A download the test drives by hand: it plays the engine's reports to
// whatever delegate the manager set, and records what the manager asked.
class FakeDownloadTask : public DownloadTask {
public:
    explicit FakeDownloadTask(std::optional<std::string> url = std::string("https://files.example/report.pdf"))
        : url(std::move(url)) {}

    // --- what the manager did ---
    Delegate* delegate = nullptr;
    // Cancelling is only counted. The delegate hears of it when the test calls fail itself.
    int cancelCount = 0;
    int cancelForResumeCount = 0;
    std::function<void(std::optional<std::string>)> resumeDataCallback;
    // Tells a reply without a path from no reply yet, since answer is empty in both cases. A later
    // decide does not reset it.
    bool answered = false;
    std::optional<std::filesystem::path> answer;

    // --- the engine's reports (ignored once the manager let go) ---
    void decide(const std::string& suggestedFilename, int64_t expectedContentLength = -1) {
        if (!delegate) return;
        // The delegate may keep this callback and reply after decide has returned. It captures the
        // raw this pointer, so the task must still exist when the reply comes.
        delegate->decideDestination(*this, expectedContentLength, suggestedFilename,
                                    [this](std::optional<std::filesystem::path> path) {
                                        answered = true;
                                        answer = std::move(path);
                                    });
    }
    void created(const std::filesystem::path& destination) {
        if (delegate) delegate->downloadCreatedDestination(*this, destination);
    }
    void progress(double fraction, int64_t completed, int64_t total) {
        if (delegate) delegate->downloadProgressed(*this, fraction, completed, total);
    }
    void finish() {
        if (delegate) delegate->downloadDidFinish(*this);
    }
    void fail(bool cancelled, const std::string& description, std::optional<std::string> resumeData = {}) {
        if (delegate) delegate->downloadDidFail(*this, cancelled, description, std::move(resumeData));
    }

    // --- DownloadTask ---
    void setDelegate(Delegate* d) override { delegate = d; }
    std::optional<std::string> originalRequestURL() const override { return url; }
    void cancel() override { ++cancelCount; }
    void cancelProducingResumeData(std::function<void(std::optional<std::string>)> done) override {
        ++cancelForResumeCount;
        // Held, not called: the test supplies the resume data, or nullopt for none, when it wants
        // the cancellation to complete.
        resumeDataCallback = std::move(done);
    }

    std::optional<std::string> url;
};

}  // namespace quarn::test
