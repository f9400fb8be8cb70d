#pragma once

#include "app/EngineEnvironment.hpp"

#include <stdexcept>

namespace quarn::test {

// An engine environment that serves settings and user scripts, counts sync
// requests, and has no blocker, downloads or search (asking for them throws).
class StubEngineEnvironment : public EngineEnvironment {
public:
    AppSettings currentSettings;
    std::vector<UserScript> scripts;
    std::vector<double> syncRequests;

    AppSettings settings() const override { return currentSettings; }
    ContentBlockerService& blocker() override { throw std::logic_error("no content blocker in this test"); }
    DownloadManager& downloads() override { throw std::logic_error("no download manager in this test"); }
    std::vector<UserScript> userScripts() const override { return scripts; }
    std::shared_ptr<SearchContext> makeSearchContext(bool) override {
        throw std::logic_error("no search in this test");
    }
    void requestSync(double delaySeconds) override { syncRequests.push_back(delaySeconds); }
};

}  // namespace quarn::test
