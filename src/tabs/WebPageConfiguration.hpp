#pragma once

#include <memory>

namespace quarn {

class UserContentController;
class UserScriptController;

// What a web view is made from: the profile's website data, the preferences of
// the moment and the web view's own user content controller. Made by the
// platform (TabPlatform), or handed in by the engine for a window a page
// opens. Main thread only.
class WebPageConfiguration {
public:
    virtual ~WebPageConfiguration() = default;

    // The page of built-in search results addresses.
    virtual bool hasSearchSchemeHandler() const = 0;
    virtual void registerSearchSchemeHandler() = 0;

    // The two sides of the user content controller of the web views made from
    // this configuration: content rules, and scripts with their message handlers.
    virtual std::shared_ptr<UserContentController> contentController() = 0;
    virtual std::shared_ptr<UserScriptController> scriptController() = 0;
};

}  // namespace quarn
