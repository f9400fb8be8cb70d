#pragma once

#include "base/Property.hpp"
#include "base/Scheduler.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "peek/LinkPreview.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quarn {

class LinkPreviewSource;

// The preview of one peeked link: loads it once through the link-preview loader and
// holds where that stands. Main thread only; held by shared pointer so that the load
// can hold it weakly (a closed peek is released at once and its late result dropped).
class PeekModel : public std::enable_shared_from_this<PeekModel> {
public:
    enum class Phase { loaded, loading, failed, refused };

    struct State {
        Phase phase = Phase::loading;
        std::optional<LinkPreview> preview;  // set only when loaded

        static State loading() { return {}; }
        static State failed() { return {Phase::failed, std::nullopt}; }
        static State refused() { return {Phase::refused, std::nullopt}; }
        static State loaded(LinkPreview preview) { return {Phase::loaded, std::move(preview)}; }

        // The same phase and, when loaded, the same preview.
        friend bool operator==(const State&, const State&) = default;
    };

    static std::shared_ptr<PeekModel> create(Url url, std::string linkText);

    PeekModel(const PeekModel&) = delete;
    PeekModel& operator=(const PeekModel&) = delete;

    const Uuid id;
    const Url url;
    const std::string linkText;
    // Tells observers only when it changes; written by the model alone.
    Property<State> state;

    // Starts loading the preview; a model loads once, later calls do nothing. The
    // loader is the process's one link-preview loader in the application.
    void load(LinkPreviewSource& loader, bool skipCache, bool allowLocal);

    // The running load; invalid before load. Cancelling it drops a late result,
    // except a refusal, which still marks the model refused.
    Task task() const { return task_; }

private:
    PeekModel(Url url, std::string linkText);

    Task task_;
};

}  // namespace quarn
