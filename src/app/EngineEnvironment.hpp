#pragma once

#include "app/AppSettings.hpp"
#include "windows/UserScript.hpp"

#include <memory>
#include <vector>

namespace quarn {

class ContentBlockerService;
class DownloadManager;
struct SearchContext;

// What a tab and the pieces serving it need of the application, without
// depending on the application environment itself. The environment is the
// only implementation; it outlives every tab, so tabs hold it by reference.
// Everything is called on the main thread and nothing fails.
class EngineEnvironment {
public:
    virtual ~EngineEnvironment() = default;

    // A copy of the current settings.
    virtual AppSettings settings() const = 0;
    // The application's one content blocker.
    virtual ContentBlockerService& blocker() = 0;
    // The application's one download list.
    virtual DownloadManager& downloads() = 0;
    // The current user scripts.
    virtual std::vector<UserScript> userScripts() const = 0;

    // The context of a built-in search results page; never null. (Shared: the
    // page model keeps it, and its client serves every results page.)
    virtual std::shared_ptr<SearchContext> makeSearchContext(bool isPrivate) = 0;
    // Asks for a synchronisation run after `delaySeconds`; the coordinator
    // drops it unless synchronisation may run.
    virtual void requestSync(double delaySeconds) = 0;
};

}  // namespace quarn
