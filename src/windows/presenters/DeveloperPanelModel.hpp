#pragma once

#include "base/Dates.hpp"
#include "base/Property.hpp"
#include "base/RequestSequence.hpp"
#include "base/Url.hpp"
#include "tabs/PageMetadata.hpp"
#include "windows/WindowHandle.hpp"

#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserTab;

// The state of the developer panel of one tab: the section shown, the page's
// metadata and source as last read, and the link filter. Made afresh for each
// tab the panel inspects. Main thread only.
//
// Reads are numbered: only the newest refresh stores its results, and only
// while the tab is still at the address it was started for, so a slow reply
// for an earlier page never lands on the current one. Replies that arrive
// after the model is gone are dropped.
class DeveloperPanelModel {
public:
    enum class Section { metadata = 0, links = 1, resources = 2, source = 3 };
    // What the content area shows.
    enum class Content { noPage, progress, section };

    // Starts the first refresh, and a new one whenever the tab's address changes.
    explicit DeveloperPanelModel(std::shared_ptr<BrowserTab> tab);
    ~DeveloperPanelModel();

    DeveloperPanelModel(const DeveloperPanelModel&) = delete;
    DeveloperPanelModel& operator=(const DeveloperPanelModel&) = delete;

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }

    Property<int> section{0};
    Property<std::optional<PageMetadata>> metadata;
    Property<std::string> source;  // prepared for display (cut with its note)
    Property<bool> loading{false};
    Property<std::string> linkFilter;

    // Reads the metadata, then the source, again.
    void refresh();

    Content content() const;
    // The section for `section`: any value outside 0…2 shows the source.
    Section shownSection() const;
    std::vector<PageMetadata::Link> filteredLinks() const;
    const std::vector<PageMetadata::Resource>& resources() const;

    // Asks the window where to save the resource-timing export (page order) and writes it there.
    void exportResourceTiming(WindowHandle* window, Date now) const;
    // Asks the window where to save the page, then reads the whole current DOM
    // and writes it there.
    void saveSource(WindowHandle* window) const;

private:
    std::shared_ptr<BrowserTab> tab_;
    RequestSequence refreshes_;
    sigc::connection urlChanged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
