#pragma once

#include "tabs/UserContentController.hpp"

#include <webkit/webkit.h>

namespace quarn {

// The rule-list side of a WebKitUserContentManager. Holds the manager weakly:
// once it is gone, every call does nothing.
class WebKitContentController final : public UserContentController {
public:
    explicit WebKitContentController(WebKitUserContentManager* manager);
    ~WebKitContentController() override;

    WebKitContentController(const WebKitContentController&) = delete;
    WebKitContentController& operator=(const WebKitContentController&) = delete;

    void removeAllRuleLists() override;
    void addRuleList(const CompiledRuleList& list) override;

private:
    GWeakRef manager_;
};

}  // namespace quarn
