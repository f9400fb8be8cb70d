#pragma once

#include "tabs/CompiledRuleList.hpp"

#include <webkit/webkit.h>

#include <string>

namespace quarn {

// A WebKitUserContentFilter as the content blocker sees it.
class WebKitCompiledRuleList final : public CompiledRuleList {
public:
    // Takes over the caller's reference.
    explicit WebKitCompiledRuleList(WebKitUserContentFilter* filter);
    ~WebKitCompiledRuleList() override;

    WebKitCompiledRuleList(const WebKitCompiledRuleList&) = delete;
    WebKitCompiledRuleList& operator=(const WebKitCompiledRuleList&) = delete;

    const std::string& identifier() const override { return identifier_; }
    WebKitUserContentFilter* filter() const { return filter_; }

private:
    WebKitUserContentFilter* filter_;
    std::string identifier_;
};

}  // namespace quarn
