/*
 * Connects web views to their tabs and delivers page messages to them. Tabs are recorded with
 * registerPage, and receive later looks the tab up by the page's address before handing the
 * message on. A separate table remembers which controllers already have the page script.
 */
#include "tabs/VeruPageBridge.hpp"

#include "tabs/BrowserTab.hpp"
#include "tabs/UserScriptController.hpp"
#include "tabs/VeruPageScript.hpp"
#include "tabs/WebPage.hpp"

#include <algorithm>

namespace quarn {

VeruPageBridge& VeruPageBridge::shared() {
    static VeruPageBridge bridge;
    return bridge;
}

void VeruPageBridge::install(const std::shared_ptr<UserScriptController>& controller) {
    std::erase_if(installed_, [](const auto& entry) { return entry.expired(); });
    for (const auto& entry : installed_)
        if (entry.lock() == controller) return;
    // Remembered before the scripts are checked, so a later call returns early even when the
    // script was already there.
    installed_.push_back(controller);

    const auto scripts = controller->userScripts();
    if (std::any_of(scripts.begin(), scripts.end(),
                    [](const PageScript& script) { return script.source == veruPageScript(); }))
        return;
    controller->addUserScript(veruPageBridgeScript());
}

void VeruPageBridge::registerPage(const std::shared_ptr<WebPage>& page, const std::shared_ptr<BrowserTab>& tab) {
    // Dropping the page's old entry first leaves one tab per page: registering again moves the
    // page to the new tab.
    std::erase_if(tabs_, [&](const auto& entry) {
        auto known = entry.first.lock();
        return !known || known == page || entry.second.expired();
    });
    tabs_.emplace_back(page, tab);
}

std::shared_ptr<BrowserTab> VeruPageBridge::tab(const WebPage& page) const {
    // A dead page locks to null, which never equals an address, so a new page at a reused address
    // cannot match its entry.
    for (const auto& [knownPage, tab] : tabs_)
        if (auto known = knownPage.lock(); known.get() == &page) return tab.lock();
    return nullptr;
}

void VeruPageBridge::receive(const WebPage& page, bool isMainFrame, const Json& body) {
    if (!isMainFrame || !body.is_object()) return;
    // A page the tab has given up may still be alive (held by a view) and must not reach it.
    if (auto target = tab(page); target && target->webView().get() == &page) target->handlePageMessage(body);
}

}  // namespace quarn
