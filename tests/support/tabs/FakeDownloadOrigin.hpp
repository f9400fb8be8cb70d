/*
 * Plays the web view behind a download: it reports a settable address, and on a resume it notes
 * the resume data and hands back the task the test prepared.
 */
#pragma once

#include "tabs/DownloadOrigin.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn::test {

// A web view that hands out prepared downloads when asked to resume.
class FakeDownloadOrigin : public DownloadOrigin {
public:
    explicit FakeDownloadOrigin(std::optional<std::string> address = std::nullopt) : address(std::move(address)) {}

    std::optional<std::string> address;
    std::shared_ptr<DownloadTask> nextResumedTask;
    std::vector<std::string> resumedFrom;

    std::optional<std::string> currentAddress() const override { return address; }
    void resumeDownload(const std::string& resumeData,
                        std::function<void(std::shared_ptr<DownloadTask>)> done) override {
        resumedFrom.push_back(resumeData);
        // Runs before resumeDownload returns, and passes null while no task is prepared. The task
        // stays set, so a second resume gets the same one.
        done(nextResumedTask);
    }
};

}  // namespace quarn::test
