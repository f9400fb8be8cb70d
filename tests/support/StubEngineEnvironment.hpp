#pragma once

#include "account/BackendClient.hpp"
#include "app/EngineEnvironment.hpp"
#include "search/SearchClient.hpp"
#include "search/SearchContext.hpp"
#include "support/WaitableScheduler.hpp"

#include <memory>
#include <stdexcept>

namespace quarn::test {

// An engine environment that serves settings and user scripts, counts sync
// requests, and has no blocker or downloads (asking for them throws). Its
// search contexts share a client whose work waits on a scheduler nobody runs:
// results pages get a model, and no search ever leaves the test.
class StubEngineEnvironment : public EngineEnvironment {
public:
    AppSettings currentSettings;
    std::vector<UserScript> scripts;
    std::vector<double> syncRequests;
    // The privacy of every search context asked for, in order.
    std::vector<bool> searchContexts;

    AppSettings settings() const override { return currentSettings; }
    ContentBlockerService& blocker() override { throw std::logic_error("no content blocker in this test"); }
    DownloadManager& downloads() override { throw std::logic_error("no download manager in this test"); }
    std::vector<UserScript> userScripts() const override { return scripts; }
    std::shared_ptr<SearchContext> makeSearchContext(bool isPrivate) override {
        searchContexts.push_back(isPrivate);
        if (!searchClient_) {
            backend_ = std::make_shared<BackendClient>(searchScheduler_, BackendConfiguration::builtInDefault(),
                                                       [] { return std::optional<std::string>(); });
            searchClient_ = std::make_unique<SearchClient>(searchScheduler_, backend_);
        }
        auto context = std::make_shared<SearchContext>();
        context->client = searchClient_.get();
        context->isPrivate = isPrivate;
        context->preferences = [] { return SearchPreferences{}; };
        context->historyChanged = [] {};
        return context;
    }
    void requestSync(double delaySeconds) override { syncRequests.push_back(delaySeconds); }

private:
    WaitableScheduler searchScheduler_;
    std::shared_ptr<BackendClient> backend_;
    std::unique_ptr<SearchClient> searchClient_;
};

}  // namespace quarn::test
