#include "tabs/ContentBlockerService.hpp"

#include "app/DiagnosticsLog.hpp"
#include "base/I18n.hpp"
#include "tabs/ContentRules.hpp"

#include <algorithm>

namespace quarn {

ContentBlockerService::ContentBlockerService(std::shared_ptr<ContentRuleStore> store) : store_(std::move(store)) {}

ContentBlockerService::~ContentBlockerService() = default;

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

    const RuleDocument document = buildRuleDocument(settings.blockTrackers, settings.blockAds, lists.enabledDomains(),
                                                    settings.blockerDisabledHosts);
    const std::string identifier = ruleListIdentifier(document.text);
    if (compiledIdentifier_ == identifier) {
        finishRequest();
        return;
    }

    const int count = static_cast<int>(document.ruleCount);
    if (count == 0) {
        ruleList = nullptr;
        ruleCount = 0;
        compiledIdentifier_ = identifier;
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
    compilingIdentifiers_.insert(identifier);
    std::weak_ptr<bool> alive = alive_;
    store_->compile(identifier, document.text, [this, alive, request, identifier, count](ContentRuleStore::CompileResult result) {
        if (alive.expired()) return;
        compilingIdentifiers_.erase(compilingIdentifiers_.find(identifier));

        if (request != latestRequest_) {
            // Superseded: a newer request decides what is installed.
            if (result) discardStored(identifier);
            return;
        }
        if (!result) {
            failCompilation(result.error());
            finishRequest();
            return;
        }

        const auto previous = compiledIdentifier_;
        ruleList = *result;
        ruleCount = count;
        compiledIdentifier_ = identifier;
        lastError = std::nullopt;
        installInControllers();
        if (previous && *previous != identifier) discardStored(*previous);
        finishRequest();
    });
}

void ContentBlockerService::registerController(const std::shared_ptr<UserContentController>& controller) {
    std::erase_if(controllers_, [](const auto& weak) { return weak.expired(); });
    controllers_.push_back(controller);
    controller->removeAllRuleLists();
    if (ruleList.get()) controller->addRuleList(*ruleList.get());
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
    for (auto& controller : liveControllers()) {
        controller->removeAllRuleLists();
        if (ruleList.get()) controller->addRuleList(*ruleList.get());
    }
}

// Deletes a list this run put in the store, unless it is installed or about to be.
void ContentBlockerService::discardStored(const std::string& identifier) {
    if (identifier == compiledIdentifier_ || compilingIdentifiers_.contains(identifier)) return;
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
