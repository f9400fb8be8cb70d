#pragma once

#include "tabs/UserScriptController.hpp"

#include <webkit/webkit.h>

#include <memory>
#include <vector>

namespace quarn {

// The script side of a WebKitUserContentManager. WebKit cannot list the
// scripts of a manager, so the one controller of each manager keeps the list;
// it holds the manager weakly and does nothing once the manager is gone.
class WebKitScriptController final : public UserScriptController {
public:
    // The manager's controller, made on first request.
    static std::shared_ptr<WebKitScriptController> of(WebKitUserContentManager* manager);
    ~WebKitScriptController() override;

    WebKitScriptController(const WebKitScriptController&) = delete;
    WebKitScriptController& operator=(const WebKitScriptController&) = delete;

    std::vector<PageScript> userScripts() const override { return scripts_; }
    void addUserScript(const PageScript& script) override;
    void removeAllUserScripts() override;
    void removeUserScripts(size_t from) override;

    // The engine's name of a script world.
    static const char* worldName(PageScript::World world);

private:
    explicit WebKitScriptController(WebKitUserContentManager* manager);

    GWeakRef manager_;
    std::vector<PageScript> scripts_;
    // The engine's scripts, one per entry of scripts_, to remove them one by one.
    std::vector<WebKitUserScript*> installed_;
};

}  // namespace quarn
