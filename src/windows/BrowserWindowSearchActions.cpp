/*
 * Supplies a search results tab with the things it can do in its window. makeSearchActions returns
 * callbacks that hold the window and the tab weakly and lock them at each call, so a callback does
 * nothing once what it needs is gone. Addresses taken from results are checked before they are
 * used. Saving an image runs in steps, from the save dialog through a download to an atomic write,
 * and the outcome appears as a toast.
 */
#include "windows/BrowserWindowState.hpp"

#include "app/ProfileContext.hpp"
#include "app/RemoteImageLoader.hpp"
#include "base/Files.hpp"
#include "base/I18n.hpp"
#include "search/SearchResultsAddress.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SafetyRules.hpp"
#include "windows/WindowEnvironment.hpp"

namespace quarn {

namespace {

constexpr const char* kDefaultImageName = "image";

// The name a saved image is offered under: the last part of its address's
// path, or "image".
std::string proposedImageName(const Url& address) {
    const std::string& path = address.path();
    const auto slash = path.rfind('/');
    // For the path /a/b%20c.png this gives "b c.png"; a path that ends in a slash leaves nothing
    // and gets the default name. Decoding comes before the name is sanitized, so that a slash
    // written as %2F is seen there too.
    std::string last = percentDecoded(slash == std::string::npos ? path : path.substr(slash + 1));
    return sanitizedFileName(last.empty() ? kDefaultImageName : last);
}

void saveImageData(std::weak_ptr<BrowserWindowState> weak, const Url& address, const std::filesystem::path& path) {
    // If the window has closed in the meantime the image is still written; only the message is
    // dropped.
    const auto tell = [weak](bool saved) {
        if (auto window = weak.lock())
            window->toast = saved ? tr("Image saved") : tr("The image could not be saved");
    };
    auto* loader = RemoteImageLoader::shared();
    if (!loader) return tell(false);
    // The request lives until it answers; the window is held weakly.
    loader->fetchData(address.absoluteString(), [tell, path](RemoteImageLoader::FetchResult result) {
        // Without data nothing is written. The result of writeAtomically is negated: it converts
        // to true when the write failed.
        tell(result && !files::writeAtomically(path, *result));
    });
}

}  // namespace

SearchActions BrowserWindowState::makeSearchActions(const std::shared_ptr<BrowserTab>& tab) {
    std::weak_ptr<BrowserWindowState> weakWindow = weak_from_this();
    std::weak_ptr<BrowserTab> weakTab = tab;
    SearchActions actions;

    actions.open = [weakWindow, weakTab](const Url& address, OpenDisposition disposition) {
        if (!isUsableResultAddress(address)) return;
        auto window = weakWindow.lock();
        auto tab = weakTab.lock();
        // Both are needed whichever disposition is asked for, even though loading in place uses
        // the tab alone.
        if (!window || !tab) return;
        switch (disposition) {
            case OpenDisposition::current:
                tab->load(address, true);
                break;
            case OpenDisposition::newTab:
            case OpenDisposition::backgroundTab:
                // The results tab is the opener, so the new tab lands right after it, in its
                // workspace and group. Only newTab also selects it.
                window->openTab(address, disposition == OpenDisposition::newTab, tab, nullptr);
                break;
        }
    };

    actions.search = [weakTab](const std::string& text, SearchKind kind) {
        auto tab = weakTab.lock();
        if (!tab) return;
        // A query that yields no address leaves the present page in place.
        if (auto address = searchResultsURL(text, kind)) tab->load(*address, true);
    };

    actions.share = [weakWindow](const Url& address) {
        if (!isUsableResultAddress(address)) return;
        auto window = weakWindow.lock();
        if (auto* handle = window ? window->window() : nullptr) handle->showSharePicker(address);
    };

    actions.saveImage = [weakWindow](const ImageResult& image) {
        auto address = usableResultAddress(image.imageURL);
        auto window = weakWindow.lock();
        auto* handle = window ? window->window() : nullptr;
        // Checked before the dialog, so that nobody is asked for a place for an image that cannot
        // be fetched.
        if (!address || !handle) return;
        handle->chooseSaveLocation({proposedImageName(*address), WindowHandle::FileType::image},
                                   [weakWindow, address = *address](std::optional<std::filesystem::path> path) {
                                       // Without a chosen path nothing is fetched and no message
                                       // appears.
                                       if (path) saveImageData(weakWindow, address, *path);
                                   });
    };

    // In a private window the field keeps its default, so no result gets from there to the reading
    // list.
    if (!profile->isPrivate) {
        actions.addToReadingList = [weakWindow](const std::string& title, const Url& address) {
            if (!isUsableResultAddress(address)) return;
            if (auto window = weakWindow.lock()) window->addToReadingList(title, address.absoluteString());
        };
    }
    return actions;
}

}  // namespace quarn
