#pragma once

#include "app/AppSettings.hpp"
#include "base/Property.hpp"
#include "tabs/BlockListState.hpp"
#include "tabs/CompiledRuleList.hpp"
#include "tabs/ContentRuleStore.hpp"
#include "tabs/UserContentController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarn {

// Turns the blocker settings and the block lists into one compiled content-rule
// list and keeps it installed in every registered user content controller.
// Main thread only.
//
// Requests may overlap: each one supersedes those before it, and only the
// newest may install its result. A list replaced in the store is removed only
// after its successor is installed.
class ContentBlockerService {
public:
    // `store` may be null when the engine's store could not be set up; then
    // every compilation that has rules to compile fails.
    explicit ContentBlockerService(std::shared_ptr<ContentRuleStore> store);
    ~ContentBlockerService();

    ContentBlockerService(const ContentBlockerService&) = delete;
    ContentBlockerService& operator=(const ContentBlockerService&) = delete;

    // Observable state; only the service writes it.
    Property<std::shared_ptr<const CompiledRuleList>> ruleList;  // installed everywhere; null: none
    Property<int> ruleCount{0};                                  // rules behind ruleList
    Property<std::optional<std::string>> lastError;              // last compilation failure
    Property<bool> isCompiling{false};

    // The identifier of the document last compiled or found empty.
    const std::optional<std::string>& compiledIdentifier() const { return compiledIdentifier_; }

    // Brings the rule list and every controller up to date with these settings
    // and lists. Never fails towards the caller; `done` runs on the main thread
    // once this request, or a later one that superseded it, has ended (maybe
    // before compile returns, when there is nothing to compile).
    void compile(const AppSettings& settings, const BlockListState& lists, std::function<void()> done = {});

    // A new web view's controller: it loses any rule list it had and gets the
    // current one. Held weakly.
    void registerController(const std::shared_ptr<UserContentController>& controller);

private:
    void finishRequest();
    void failCompilation(const std::string& description);
    void installInControllers();
    void discardStored(const std::string& identifier);
    std::vector<std::shared_ptr<UserContentController>> liveControllers();

    std::shared_ptr<ContentRuleStore> store_;
    std::optional<std::string> compiledIdentifier_;
    std::vector<std::weak_ptr<UserContentController>> controllers_;
    uint64_t latestRequest_ = 0;
    std::multiset<std::string> compilingIdentifiers_;  // compilations still running in the store
    std::vector<std::function<void()>> waiters_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
