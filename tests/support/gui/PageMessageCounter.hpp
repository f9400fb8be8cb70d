#pragma once

#include <webkit/webkit.h>

#include <map>
#include <string>

namespace quarn::test {

// Counts the messages the page bridge script of a web view sends, by type
// ("hover", "scroll", …), as they arrive. Connect it before the page loads
// to see the reports a page sends by itself.
class PageMessageCounter {
public:
    explicit PageMessageCounter(WebKitWebView* view);
    ~PageMessageCounter();
    PageMessageCounter(const PageMessageCounter&) = delete;
    PageMessageCounter& operator=(const PageMessageCounter&) = delete;

    std::map<std::string, int> counts;
    WebKitWebView* view() const { return view_; }

private:
    WebKitWebView* view_;
    guint signal_;
    gulong hook_;
};

}  // namespace quarn::test
