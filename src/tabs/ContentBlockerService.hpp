#pragma once

#include "app/AppSettings.hpp"
#include "base/Property.hpp"
#include "base/Scheduler.hpp"
#include "base/SerialQueue.hpp"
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
// newest may install its result. Lists this run stored and no longer uses are
// removed from the store only after their successors are installed.
//
// A large document is compiled in parts (kBlockRulesPerPart), one after the
// other, and installed once every part is compiled. With a scheduler, the
// document for many hosts is also built off the main thread.
class ContentBlockerService {
public:
    // `store` may be null when the engine's store could not be set up; then
    // every compilation that has rules to compile fails. Without a scheduler
    // every document is built on the calling thread.
    explicit ContentBlockerService(std::shared_ptr<ContentRuleStore> store, Scheduler* mainThread = nullptr);
    ~ContentBlockerService();

    ContentBlockerService(const ContentBlockerService&) = delete;
    ContentBlockerService& operator=(const ContentBlockerService&) = delete;

    // Observable state; only the service writes it.
    Property<std::shared_ptr<const CompiledRules>> ruleList;  // installed everywhere; null: none
    Property<int> ruleCount{0};                                  // rules behind ruleList
    Property<std::optional<std::string>> lastError;              // last compilation failure
    Property<bool> isCompiling{false};

    // The identifier of the document last compiled or found empty.
    const std::optional<std::string>& compiledIdentifier() const { return compiledIdentifier_; }

    // Brings the rule list and every controller up to date with these settings
    // and lists. Never fails towards the caller; `done` runs on the main thread
    // once this request, or a later one that superseded it, has ended (maybe
    // before compile returns, when there is nothing to compile and the
    // document was built on the calling thread).
    void compile(const AppSettings& settings, const BlockListState& lists, std::function<void()> done = {});

    // A new web view's controller: it loses any rule list it had and gets the
    // current one. Held weakly.
    void registerController(const std::shared_ptr<UserContentController>& controller);

    // Blocks until every document handed to the worker is built (their
    // results still arrive through the scheduler).
    void waitUntilDocumentsBuilt();

private:
    struct Built;
    struct Compilation;
    static Built build(const AppSettings& settings, std::vector<std::string> hosts);
    void useDocument(uint64_t request, Built built);
    void compileNextPart(const std::shared_ptr<Compilation>& compilation);
    void endCompilation(const std::shared_ptr<Compilation>& compilation, const std::string* error);
    bool isInstalled(const std::string& identifier) const;
    void finishRequest();
    void failCompilation(const std::string& description);
    void installInControllers();
    void discardStored(const std::string& identifier);
    std::vector<std::shared_ptr<UserContentController>> liveControllers();

    std::shared_ptr<ContentRuleStore> store_;
    std::unique_ptr<SerialQueue> builder_;  // null without a scheduler
    std::optional<std::string> compiledIdentifier_;
    std::vector<std::weak_ptr<UserContentController>> controllers_;
    uint64_t latestRequest_ = 0;
    std::multiset<std::string> compilingIdentifiers_;  // parts compiling or about to be
    std::set<std::string> stored_;                      // lists this run put in the store and kept
    std::vector<std::function<void()>> waiters_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
