/*
 * Keeps the filter's reference until destruction and copies the identifier once, so that
 * identifier() can return a reference.
 */
#include "platform/webkit/WebKitCompiledRuleList.hpp"

namespace quarn {

WebKitCompiledRuleList::WebKitCompiledRuleList(WebKitUserContentFilter* filter)
    : filter_(filter), identifier_(webkit_user_content_filter_get_identifier(filter)) {}

WebKitCompiledRuleList::~WebKitCompiledRuleList() { webkit_user_content_filter_unref(filter_); }

}  // namespace quarn
