#pragma once

#include "base/Json.hpp"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn {

class BrowserTab;
class UserScriptController;
class WebPage;

// Hands what the user does inside a page (the messages of veruPageScript) to
// the tab of the web view the message came from. Both of its tables hold their
// entries weakly, so nothing needs unregistering. Main thread only.
class VeruPageBridge {
public:
    // The one bridge of the process.
    static VeruPageBridge& shared();

    // Adds the bridge script to a controller, once.
    void install(const std::shared_ptr<UserScriptController>& controller);

    // Routes the messages of `page` to `tab`.
    void registerPage(const std::shared_ptr<WebPage>& page, const std::shared_ptr<BrowserTab>& tab);
    // The tab of a page, or nothing.
    std::shared_ptr<BrowserTab> tab(const WebPage& page) const;

    // A message posted by `page`'s scripts; anything malformed is dropped.
    void receive(const WebPage& page, bool isMainFrame, const Json& body);

private:
    std::vector<std::pair<std::weak_ptr<WebPage>, std::weak_ptr<BrowserTab>>> tabs_;
    std::vector<std::weak_ptr<UserScriptController>> installed_;
};

}  // namespace quarn
