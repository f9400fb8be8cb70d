/*
 * Mirrors the page scripts given to a WebKit content manager, so that they can be listed and
 * removed again from the tail. The manager owns the controller through object data, and the
 * controller points back weakly, which avoids a reference cycle. Adding and removing first turn
 * the weak reference into a strong one for the length of the call, and keep the two script lists
 * at equal length and in the same order.
 */
#include "platform/webkit/WebKitScriptController.hpp"

#include "tabs/ContentWorlds.hpp"

#include <string>

namespace quarn {

namespace {

constexpr const char* kControllerKey = "quarn-script-controller";

// The manager owns a strong reference to its controller; callers get more.
struct Holder {
    std::shared_ptr<WebKitScriptController> controller;
};

// g_weak_ref_get hands out a strong reference or null, so the manager cannot be finalized in the
// middle of a call; a copy of this object would release that reference twice.
class ManagerRef {
public:
    explicit ManagerRef(GWeakRef& ref) : manager_(static_cast<WebKitUserContentManager*>(g_weak_ref_get(&ref))) {}
    ~ManagerRef() {
        if (manager_) g_object_unref(manager_);
    }
    ManagerRef(const ManagerRef&) = delete;
    ManagerRef& operator=(const ManagerRef&) = delete;
    WebKitUserContentManager* get() const { return manager_; }

private:
    WebKitUserContentManager* manager_;
};

}  // namespace

std::shared_ptr<WebKitScriptController> WebKitScriptController::of(WebKitUserContentManager* manager) {
    if (auto* holder = static_cast<Holder*>(g_object_get_data(G_OBJECT(manager), kControllerKey)))
        return holder->controller;
    auto* holder = new Holder{std::shared_ptr<WebKitScriptController>(new WebKitScriptController(manager))};
    // The destroy notify drops the manager's share when the manager goes; callers that still hold
    // the controller keep it alive.
    g_object_set_data_full(G_OBJECT(manager), kControllerKey, holder,
                           [](gpointer data) { delete static_cast<Holder*>(data); });
    return holder->controller;
}

WebKitScriptController::WebKitScriptController(WebKitUserContentManager* manager) {
    g_weak_ref_init(&manager_, manager);
}

WebKitScriptController::~WebKitScriptController() {
    for (auto* script : installed_) webkit_user_script_unref(script);
    g_weak_ref_clear(&manager_);
}

const char* WebKitScriptController::worldName(PageScript::World world) {
    return world == PageScript::World::internal ? internalContentWorld : userScriptsContentWorld;
}

void WebKitScriptController::addUserScript(const PageScript& script) {
    ManagerRef manager(manager_);
    if (!manager.get()) return;
    WebKitUserScript* userScript = webkit_user_script_new_for_world(
        script.source.c_str(),
        script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        script.injection == PageScript::Injection::documentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                 : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        worldName(script.world), nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), userScript);
    installed_.push_back(userScript);  // the reference from _new, kept for removal
    scripts_.push_back(script);
}

void WebKitScriptController::removeAllUserScripts() {
    ManagerRef manager(manager_);
    if (!manager.get()) return;
    // This also takes out scripts that reached the manager by another way than this controller.
    webkit_user_content_manager_remove_all_scripts(manager.get());
    for (auto* script : installed_) webkit_user_script_unref(script);
    installed_.clear();
    scripts_.clear();
}

void WebKitScriptController::removeUserScripts(size_t from) {
    if (from == 0) return removeAllUserScripts();
    ManagerRef manager(manager_);
    // The bound check also keeps the resizes below from growing the lists. With five scripts and
    // from = 3, entries 3 and 4 go and 0 to 2 stay.
    if (!manager.get() || from >= installed_.size()) return;
    for (size_t i = from; i < installed_.size(); ++i) {
        webkit_user_content_manager_remove_script(manager.get(), installed_[i]);
        webkit_user_script_unref(installed_[i]);
    }
    installed_.resize(from);
    scripts_.resize(from);
}

}  // namespace quarn
