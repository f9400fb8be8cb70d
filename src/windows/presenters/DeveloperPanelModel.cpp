/*
 * Loads a tab's page metadata and then its DOM text through asynchronous callbacks, and hands both
 * to the panel as observable properties. A refresh runs as a chain: the metadata reply is stored
 * first and starts the script that reads the source, whose reply ends the loading state. Both
 * replies must pass the same test before they touch the model. The two save operations use
 * callbacks that don't refer to the model, so they can finish without it.
 */
#include "windows/presenters/DeveloperPanelModel.hpp"

#include "base/Files.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/presenters/DeveloperPanelContent.hpp"

namespace quarn {

namespace {
// resources() returns a reference, so the empty case needs an object that outlives the call.
const std::vector<PageMetadata::Resource> kNoResources;
}

// The signal reports only later address changes, so the first read is started by hand.
DeveloperPanelModel::DeveloperPanelModel(std::shared_ptr<BrowserTab> tab) : tab_(std::move(tab)) {
    urlChanged_ = tab_->url.signalChanged().connect([this](const std::optional<Url>&) { refresh(); });
    refresh();
}

// The tab is shared and can outlive the model, while the handler holds a plain `this`.
DeveloperPanelModel::~DeveloperPanelModel() { urlChanged_.disconnect(); }

void DeveloperPanelModel::refresh() {
    const uint64_t number = refreshes_.begin();
    const std::optional<Url> address = tab_->url();
    loading = true;
    std::weak_ptr<bool> alive = alive_;
    // Whether a reply may still be stored: the model lives, no later refresh
    // started and the tab is still on the page the refresh was started for.
    auto stillWanted = [this, alive, number, address] {
        // The lifetime test has to come first: the other two read members through `this`.
        return !alive.expired() && refreshes_.isCurrent(number) && tab_->url() == address;
    };
    tab_->loadPageMetadata([this, stillWanted](std::optional<PageMetadata> read) {
        if (!stillWanted()) return;
        // Stored before the source is read, so content() can leave the progress state while
        // `loading` is still true.
        metadata = std::move(read);
        tab_->evaluatePageScript(DeveloperPanelContent::sourceScript,
                                 [this, stillWanted](std::optional<std::string> text) {
                                     // Tested again because the tab may have moved on between the
                                     // two replies.
                                     if (!stillWanted()) return;
                                     source = DeveloperPanelContent::displayedSource(text.value_or(""));
                                     loading = false;
                                 });
    });
}

// During a repeated refresh the earlier metadata is still set, so the section stays up instead of
// giving way to the progress view.
DeveloperPanelModel::Content DeveloperPanelModel::content() const {
    if (!tab_->webView() || !tab_->url()) return Content::noPage;
    if (loading() && !metadata()) return Content::progress;
    return Content::section;
}

DeveloperPanelModel::Section DeveloperPanelModel::shownSection() const {
    switch (section()) {
        case 0: return Section::metadata;
        case 1: return Section::links;
        case 2: return Section::resources;
        default: return Section::source;
    }
}

std::vector<PageMetadata::Link> DeveloperPanelModel::filteredLinks() const {
    if (!metadata()) return {};
    return DeveloperPanelContent::filteredLinks(metadata()->links, linkFilter());
}

// The reference points into the metadata property, so it must not be kept across a refresh.
const std::vector<PageMetadata::Resource>& DeveloperPanelModel::resources() const {
    return metadata() ? metadata()->resources : kNoResources;
}

void DeveloperPanelModel::exportResourceTiming(WindowHandle* window, Date now) const {
    if (!window) return;
    const std::optional<Url> page = tab_->url();
    // Built before the dialog opens: the export holds the entries and address of this moment, even
    // if the page changes while the user chooses a place.
    std::string document = DeveloperPanelContent::exportDocument(resources(), page, now);
    WindowHandle::SavePanel panel{DeveloperPanelContent::suggestedFileName(page, "-resources.json"),
                                  WindowHandle::FileType::json};
    window->chooseSaveLocation(panel, [document = std::move(document)](std::optional<std::filesystem::path> path) {
        // A failed write is dropped: the export reports nothing.
        if (path) (void)files::writeAtomically(*path, document);
    });
}

void DeveloperPanelModel::saveSource(WindowHandle* window) const {
    if (!window) return;
    WindowHandle::SavePanel panel{DeveloperPanelContent::suggestedFileName(tab_->url(), ".html"),
                                  WindowHandle::FileType::html};
    // The save belongs to the user's choice, not to the panel: it completes
    // while the tab lives, even when the panel has gone meanwhile.
    std::weak_ptr<BrowserTab> weakTab = tab_;
    window->chooseSaveLocation(panel, [weakTab](std::optional<std::filesystem::path> path) {
        auto tab = weakTab.lock();
        if (!path || !tab) return;
        // The whole page as it is now, never cut.
        tab->evaluatePageScript(DeveloperPanelContent::sourceScript,
                                [path = *path](std::optional<std::string> text) {
                                    (void)files::writeAtomically(path, text.value_or(""));
                                });
    });
}

}  // namespace quarn
