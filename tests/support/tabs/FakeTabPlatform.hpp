/*
 * Supplies everything a tab needs from its platform, in memory: a clock the test moves,
 * configurations with their rule and script controllers, pages and icons. One log, shared by
 * pointer, runs from the platform through each configuration into its controllers and into the
 * pages, so entries from different objects fall into one sequence. Icon fetches are queued until
 * the test answers them.
 */
#pragma once

#include "support/ManualScheduler.hpp"
#include "support/tabs/FakeUserScriptController.hpp"
#include "support/tabs/FakeWebPage.hpp"
#include "tabs/Image.hpp"
#include "tabs/TabPlatform.hpp"
#include "tabs/UserContentController.hpp"
#include "tabs/WebPageConfiguration.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarn::test {

// Has a size but no pixels, for code that looks only at an image's dimensions.
class FakeImage : public Image {
public:
    FakeImage(int width, int height) : width_(width), height_(height) {}
    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return height_; }

private:
    int width_;
    int height_;
};

// Keeps no rule lists, only the log entries. The log must not be null, as it is written without a
// check.
class FakeContentController : public UserContentController {
public:
    explicit FakeContentController(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
    void removeAllRuleLists() override { log_->push_back("rules removeAll"); }
    void addRuleList(const CompiledRuleList& list) override { log_->push_back("rules add " + list.identifier()); }

private:
    std::shared_ptr<std::vector<std::string>> log_;
};

// The controllers are made once and returned on each call, so a test can look at the same objects
// the tab worked on.
class FakeWebPageConfiguration : public WebPageConfiguration {
public:
    explicit FakeWebPageConfiguration(std::shared_ptr<std::vector<std::string>> log);

    // False at first, so the tab sees a configuration that still needs the handler; registering
    // sets it and logs "searchScheme".
    bool searchScheme = false;
    std::shared_ptr<FakeContentController> content;
    std::shared_ptr<FakeUserScriptController> scripts;

    bool hasSearchSchemeHandler() const override { return searchScheme; }
    void registerSearchSchemeHandler() override;
    std::shared_ptr<UserContentController> contentController() override { return content; }
    std::shared_ptr<UserScriptController> scriptController() override { return scripts; }

private:
    std::shared_ptr<std::vector<std::string>> log_;
};

// Tabs on virtual time and fake web views. Every configuration and page made
// is kept; `log` holds the calls of all of them in order.
class FakeTabPlatform : public TabPlatform {
public:
    ManualScheduler clock;
    // Initialised in place and passed to each object made, which then shares ownership. Replacing
    // the pointer later would leave earlier objects writing to the old log.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::vector<std::shared_ptr<FakeWebPageConfiguration>> configurations;
    std::vector<std::shared_ptr<FakeWebPage>> pages;
    std::map<std::string, std::shared_ptr<const Image>> icons;  // by lower-case host

    // A configuration as the engine hands one in for a window a page opens.
    std::shared_ptr<FakeWebPageConfiguration> engineConfiguration();
    // Null until a page has been made.
    std::shared_ptr<FakeWebPage> lastPage() const { return pages.empty() ? nullptr : pages.back(); }

    Scheduler& scheduler() override { return clock; }
    std::shared_ptr<WebPageConfiguration> makeConfiguration(const ProfileContext& profile,
                                                            EngineEnvironment& environment) override;
    std::shared_ptr<WebPage> makePage(WebPageConfiguration& configuration) override;
    std::shared_ptr<const Image> cachedIcon(const std::optional<std::string>& host) const override;

    // Icon fetches the tabs asked for; tests answer them through `done`.
    struct IconRequest {
        std::string iconURL;
        std::string host;
        std::function<void(std::shared_ptr<const Image>)> done;
    };
    std::vector<IconRequest> iconRequests;
    void loadIcon(const Url& iconURL, std::string_view host,
                  std::function<void(std::shared_ptr<const Image>)> done) override {
        // The host arrives as a view that may end with the call, so it is copied into the request,
        // which waits longer.
        iconRequests.push_back({iconURL.absoluteString(), std::string(host), std::move(done)});
    }
};

}  // namespace quarn::test
