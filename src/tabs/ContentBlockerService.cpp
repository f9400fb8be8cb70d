#include "tabs/ContentBlockerService.hpp"

#include "app/DiagnosticsLog.hpp"
#include "base/I18n.hpp"
#include "tabs/ContentRules.hpp"

#include <algorithm>

namespace quarn {

// A document and its identifier.
struct ContentBlockerService::Built {
    RuleDocument document;
    std::string identifier;
};

// One document on its way through the store, part after part.
struct ContentBlockerService::Compilation {
    uint64_t request = 0;
    std::string identifier;
    int count = 0;
    std::vector<std::string> texts;    // emptied as each part is handed to the store
    std::vector<std::string> partIDs;  // store identifiers, one per part
    std::vector<std::shared_ptr<const CompiledRuleList>> lists;  // compiled so far
    size_t sent = 0;                   // parts handed to the store
};

ContentBlockerService::ContentBlockerService(std::shared_ptr<ContentRuleStore> store, Scheduler* mainThread)
    : store_(std::move(store)) {
    if (mainThread) builder_ = std::make_unique<SerialQueue>(*mainThread);
}

ContentBlockerService::~ContentBlockerService() = default;

ContentBlockerService::Built ContentBlockerService::build(const AppSettings& settings, std::vector<std::string> hosts) {
    Built built;
    built.document =
        buildRuleDocument(settings.blockTrackers, settings.blockAds, hosts, settings.blockerDisabledHosts);
    built.identifier = ruleListIdentifier(built.document.text);
    return built;
}

void ContentBlockerService::compile(const AppSettings& settings, const BlockListState& lists,
                                    std::function<void()> done) {
    // Every request supersedes the ones before it, even one that ends at once:
    // an older compilation still running must not install its result after it.
    const uint64_t request = ++latestRequest_;
    if (done) waiters_.push_back(std::move(done));

    if (!settings.contentBlockerEnabled) {
        ruleList = nullptr;
        ruleCount = 0;
        compiledIdentifier_.reset();
        lastError = std::nullopt;
        for (auto& controller : liveControllers()) controller->removeAllRuleLists();
        finishRequest();
        return;
    }

    auto hosts = lists.enabledDomains();
    if (builder_ && hosts.size() > kBlockRulesPerPart) {
        // Sorting, writing and hashing a long list takes longer than a frame.
        std::weak_ptr<bool> alive = alive_;
        builder_->async([settings, hosts = std::move(hosts)]() mutable { return build(settings, std::move(hosts)); },
                        [this, alive, request](Built built) {
                            if (alive.expired() || request != latestRequest_) return;
                            useDocument(request, std::move(built));
                        });
        return;
    }
    useDocument(request, build(settings, std::move(hosts)));
}

void ContentBlockerService::useDocument(uint64_t request, Built built) {
    if (compiledIdentifier_ == built.identifier) {
        finishRequest();
        return;
    }

    const int count = static_cast<int>(built.document.ruleCount);
    if (count == 0) {
        ruleList = nullptr;
        ruleCount = 0;
        compiledIdentifier_ = built.identifier;
        for (auto& controller : liveControllers()) controller->removeAllRuleLists();
        finishRequest();
        return;
    }
    if (!store_) {
        failCompilation(tr("No content rule store is available."));
        finishRequest();
        return;
    }

    isCompiling = true;
    auto compilation = std::make_shared<Compilation>();
    compilation->request = request;
    compilation->identifier = built.identifier;
    compilation->count = count;
    compilation->texts = std::move(built.document.parts);
    for (size_t i = 0; i < compilation->texts.size(); ++i) {
        compilation->partIDs.push_back(rulePartIdentifier(built.identifier, i, compilation->texts.size()));
        compilingIdentifiers_.insert(compilation->partIDs.back());
    }
    compileNextPart(compilation);
}

// The engine reads each part on this thread: parts go one at a time, the next
// once the one before is compiled, so the main loop turns between them.
void ContentBlockerService::compileNextPart(const std::shared_ptr<Compilation>& compilation) {
    const size_t index = compilation->sent++;
    const std::string text = std::move(compilation->texts[index]);
    std::weak_ptr<bool> alive = alive_;
    store_->compile(compilation->partIDs[index], text,
                    [this, alive, compilation, index](ContentRuleStore::CompileResult result) {
                        if (alive.expired()) return;
                        const std::string& id = compilation->partIDs[index];
                        compilingIdentifiers_.erase(compilingIdentifiers_.find(id));
                        if (result) {
                            compilation->lists.push_back(*result);
                            stored_.insert(id);
                        }
                        const bool current = compilation->request == latestRequest_;
                        if (current && result && compilation->sent < compilation->partIDs.size()) {
                            compileNextPart(compilation);
                            return;
                        }
                        endCompilation(compilation, result ? nullptr : &result.error());
                    });
}

void ContentBlockerService::endCompilation(const std::shared_ptr<Compilation>& compilation,
                                           const std::string* error) {
    // Parts never handed to the store are no longer on their way.
    for (size_t i = compilation->sent; i < compilation->partIDs.size(); ++i)
        compilingIdentifiers_.erase(compilingIdentifiers_.find(compilation->partIDs[i]));

    auto discardParts = [&] {
        for (const auto& list : compilation->lists) discardStored(list->identifier());
    };
    if (compilation->request != latestRequest_) {
        // Superseded: a newer request decides what is installed.
        discardParts();
        return;
    }
    if (error) {
        failCompilation(*error);
        discardParts();
        finishRequest();
        return;
    }

    ruleList = std::make_shared<const CompiledRules>(CompiledRules{compilation->identifier, compilation->lists});
    ruleCount = compilation->count;
    compiledIdentifier_ = compilation->identifier;
    lastError = std::nullopt;
    installInControllers();
    // What this run stored before (a replaced document, or one in use before
    // the blocker was switched off) leaves the store now that nothing uses it.
    const std::vector<std::string> stale(stored_.begin(), stored_.end());
    for (const auto& id : stale) discardStored(id);
    finishRequest();
}

void ContentBlockerService::registerController(const std::shared_ptr<UserContentController>& controller) {
    std::erase_if(controllers_, [](const auto& weak) { return weak.expired(); });
    controllers_.push_back(controller);
    controller->removeAllRuleLists();
    if (const auto& rules = ruleList.get())
        for (const auto& list : rules->lists) controller->addRuleList(*list);
}

void ContentBlockerService::waitUntilDocumentsBuilt() {
    if (builder_) builder_->waitForJobs();
}

void ContentBlockerService::finishRequest() {
    isCompiling = false;
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto& waiter : waiters) waiter();
}

// The list from before stays installed; count and identifier stay too, so the
// next request compiles again.
void ContentBlockerService::failCompilation(const std::string& description) {
    lastError = description;
    writeDiagnosticLog("blocker", "rule compilation failed: " + description);
    installInControllers();
}

void ContentBlockerService::installInControllers() {
    const auto& rules = ruleList.get();
    for (auto& controller : liveControllers()) {
        controller->removeAllRuleLists();
        if (rules)
            for (const auto& list : rules->lists) controller->addRuleList(*list);
    }
}

bool ContentBlockerService::isInstalled(const std::string& identifier) const {
    const auto& rules = ruleList.get();
    return rules && std::ranges::any_of(rules->lists, [&](const auto& list) { return list->identifier() == identifier; });
}

// Deletes a list this run put in the store, unless it is installed or about to be.
void ContentBlockerService::discardStored(const std::string& identifier) {
    if (isInstalled(identifier) || compilingIdentifiers_.contains(identifier)) return;
    stored_.erase(identifier);
    store_->remove(identifier, [](bool) {});
}

std::vector<std::shared_ptr<UserContentController>> ContentBlockerService::liveControllers() {
    std::vector<std::shared_ptr<UserContentController>> live;
    std::erase_if(controllers_, [&](const auto& weak) {
        auto controller = weak.lock();
        if (!controller) return true;
        live.push_back(std::move(controller));
        return false;
    });
    return live;
}

}  // namespace quarn
