#pragma once

#include "tabs/CompiledRuleList.hpp"

namespace quarn {

// The content-rule side of one web view's user content controller. The tab
// that owns the web view holds it; the content blocker only keeps a weak
// reference, so it is never touched once the tab lets it go.
class UserContentController {
public:
    virtual ~UserContentController() = default;
    virtual void removeAllRuleLists() = 0;
    virtual void addRuleList(const CompiledRuleList& list) = 0;
};

}  // namespace quarn
