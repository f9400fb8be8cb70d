/*
 * Works out what the row of one web result shows and does: the source line, the date before the
 * snippet, the context menu and the effect of its commands. openAddress is the shared gate:
 * without an address resultMenu is empty and perform does nothing. perform resolves the address
 * itself, so it does not rely on the menu having been built first. A command whose callback is
 * unset has no effect.
 */
#include "search/WebResultRowRules.hpp"

#include "base/I18n.hpp"
#include "base/Text.hpp"
#include "search/PublishedDate.hpp"

namespace quarn::WebResultRowRules {

std::string breadcrumb(std::string_view url) {
    auto address = Url::parse(url);
    // An opaque path, as in a "mailto:" address, is not a list of components separated by slashes,
    // so there is nothing to split.
    if (!address || address->host().empty() || address->hasOpaquePath()) return std::string(url);
    std::string crumb = address->host();
    // Empty components (the root, doubled or trailing slashes) are not shown.
    std::string_view path = address->path();
    int shown = 0;
    // For the path "/docs//guide/" the components are "", "docs", "" and "guide", which gives
    // "host › docs › guide" with `shown` at 2.
    while (!path.empty() && shown < 3) {
        const size_t slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Skipped before the count goes up, so empty components do not use up the limit of three.
        if (component.empty()) continue;
        crumb += " \u203A ";
        // Decoded only after splitting, so an encoded slash (%2F) stays inside its component.
        // Decoding can produce bytes that are not UTF-8, such as %FF, hence the repair.
        crumb += text::toValidUtf8(percentDecoded(component));
        ++shown;
    }
    return crumb;
}

std::string datePrefix(const std::optional<std::string>& publishedDate, Date now) {
    // The view borrows the caller's string, which outlives this call.
    auto label = publishedLabel(publishedDate ? std::optional<std::string_view>(*publishedDate) : std::nullopt, now);
    return label ? *label + " \u2014 " : std::string();
}

std::optional<Url> openAddress(const WebResult& result) { return usableResultAddress(result.url); }

std::vector<MenuItem> resultMenu(const WebResult& result, const SearchActions& actions) {
    if (!openAddress(result)) return {};
    using C = MenuItem::Command;
    std::vector<MenuItem> items{
        {C::open, tr("Open")},
        {C::openInNewTab, tr("Open in New Tab")},
        {C::openInBackgroundTab, tr("Open in Background Tab")},
        {std::nullopt, {}},
        {C::copyLink, tr("Copy Link")},
        {C::share, tr("Share\u2026")},
    };
    if (actions.addToReadingList) items.push_back({C::addToReadingList, tr("Add to Reading List")});
    return items;
}

void perform(MenuItem::Command command, const WebResult& result, const SearchActions& actions,
             const std::function<void(const std::string&)>& copyText) {
    auto address = openAddress(result);
    if (!address) return;
    using C = MenuItem::Command;
    switch (command) {
        case C::open:
            if (actions.open) actions.open(*address, OpenDisposition::current);
            break;
        case C::openInNewTab:
            if (actions.open) actions.open(*address, OpenDisposition::newTab);
            break;
        case C::openInBackgroundTab:
            if (actions.open) actions.open(*address, OpenDisposition::backgroundTab);
            break;
        case C::copyLink:
            // The text as the service sent it, not the parsed form.
            if (copyText) copyText(result.url);
            break;
        case C::share:
            if (actions.share) actions.share(*address);
            break;
        case C::addToReadingList:
            if (actions.addToReadingList) actions.addToReadingList(result.title, *address);
            break;
    }
}

// Unlike the labels in resultMenu these do not pass through tr, so they are the same in every
// language.
std::string_view actionName(MenuItem::Command command) {
    using C = MenuItem::Command;
    switch (command) {
        case C::open: return "open";
        case C::openInNewTab: return "open-in-new-tab";
        case C::openInBackgroundTab: return "open-in-background-tab";
        case C::copyLink: return "copy-link";
        case C::share: return "share";
        case C::addToReadingList: return "add-to-reading-list";
    }
    return "";
}

}  // namespace quarn::WebResultRowRules
