/*
 * Passes rule-list changes on to a WebKit content manager without keeping it alive between calls.
 * Each call takes a strong reference for its own duration, so the manager cannot vanish midway.
 */
#include "platform/webkit/WebKitContentController.hpp"

#include "platform/webkit/WebKitCompiledRuleList.hpp"

namespace quarn {

WebKitContentController::WebKitContentController(WebKitUserContentManager* manager) {
    // A GWeakRef must stay at one address from init to clear; the deleted copy operations ensure
    // that.
    g_weak_ref_init(&manager_, manager);
}

WebKitContentController::~WebKitContentController() { g_weak_ref_clear(&manager_); }

void WebKitContentController::removeAllRuleLists() {
    auto* manager = static_cast<WebKitUserContentManager*>(g_weak_ref_get(&manager_));
    if (!manager) return;
    webkit_user_content_manager_remove_all_filters(manager);
    g_object_unref(manager);
}

void WebKitContentController::addRuleList(const CompiledRuleList& list) {
    // Lists only ever come from the WebKit store.
    const auto* compiled = dynamic_cast<const WebKitCompiledRuleList*>(&list);
    if (!compiled) return;
    auto* manager = static_cast<WebKitUserContentManager*>(g_weak_ref_get(&manager_));
    if (!manager) return;
    webkit_user_content_manager_add_filter(manager, compiled->filter());
    g_object_unref(manager);
}

}  // namespace quarn
