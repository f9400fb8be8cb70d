/*
 * Makes the fake configurations and pages a tab asks for, keeps each for the test, and notes the
 * making in the shared log, so a test can check the order of setup steps across objects.
 */
#include "support/tabs/FakeTabPlatform.hpp"

#include "base/Text.hpp"

namespace quarn::test {

// The log is copied into both controllers before it is moved into log_. Members are initialised in
// declaration order, so log_ must stay declared after them, or they would receive null.
FakeWebPageConfiguration::FakeWebPageConfiguration(std::shared_ptr<std::vector<std::string>> log)
    : content(std::make_shared<FakeContentController>(log)),
      scripts(std::make_shared<FakeUserScriptController>(log)),
      log_(std::move(log)) {}

void FakeWebPageConfiguration::registerSearchSchemeHandler() {
    log_->push_back("searchScheme");
    searchScheme = true;
}

// Sets the flag directly and logs nothing for the making, so the log shows just what the tab
// itself did with a configuration handed to it.
std::shared_ptr<FakeWebPageConfiguration> FakeTabPlatform::engineConfiguration() {
    auto configuration = std::make_shared<FakeWebPageConfiguration>(log);
    configuration->searchScheme = true;
    configurations.push_back(configuration);
    return configuration;
}

std::shared_ptr<WebPageConfiguration> FakeTabPlatform::makeConfiguration(const ProfileContext&, EngineEnvironment&) {
    log->push_back("configuration");
    auto configuration = std::make_shared<FakeWebPageConfiguration>(log);
    configurations.push_back(configuration);
    return configuration;
}

std::shared_ptr<WebPage> FakeTabPlatform::makePage(WebPageConfiguration&) {
    log->push_back("page");
    auto page = std::make_shared<FakeWebPage>(log);
    pages.push_back(page);
    return page;
}

std::shared_ptr<const Image> FakeTabPlatform::cachedIcon(const std::optional<std::string>& host) const {
    if (!host) return nullptr;
    // The host is folded but the map's keys are not: "Example.COM" finds an icon stored under
    // "example.com", while one stored under "Example.COM" is never found.
    auto it = icons.find(text::toLower(*host));
    return it == icons.end() ? nullptr : it->second;
}

}  // namespace quarn::test
