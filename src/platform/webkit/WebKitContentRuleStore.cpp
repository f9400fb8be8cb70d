/*
 * Turns rule documents into compiled filters through WebKit's asynchronous filter store. A compile
 * request first tries to load by identifier and, if that gives no filter, goes on to saveCompiled,
 * which compiles and stores the document. The request lives on the heap and passes from callback
 * to callback as raw user data; each callback takes it back into a unique_ptr, so it is freed on
 * every path.
 */
#include "platform/webkit/WebKitContentRuleStore.hpp"

#include "base/Files.hpp"
#include "platform/webkit/WebKitCompiledRuleList.hpp"

namespace quarn {

std::shared_ptr<WebKitContentRuleStore> WebKitContentRuleStore::create(const std::filesystem::path& folder) {
    // A result that tests true means failure, and no store is opened then.
    if (files::createFolders(folder)) return nullptr;
    // std::make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<WebKitContentRuleStore>(
        new WebKitContentRuleStore(webkit_user_content_filter_store_new(folder.c_str())));
}

WebKitContentRuleStore::~WebKitContentRuleStore() { g_object_unref(store_); }

namespace {

// One compile request on its way: first the lookup of a stored list, then,
// when there is none that reads, the compilation.
struct CompileRequest {
    WebKitUserContentFilterStore* store;  // owned
    std::string identifier;
    GBytes* source;  // owned
    // Called once per request, without a check for an empty function, so compile needs a real one.
    std::function<void(ContentRuleStore::CompileResult)> completion;

    ~CompileRequest() {
        g_bytes_unref(source);
        g_object_unref(store);
    }
};

void saveCompiled(std::unique_ptr<CompileRequest> request) {
    // These are read before the call because the order in which arguments are evaluated is
    // unspecified: `request->store` written beside `request.release()` could go through a null
    // pointer.
    WebKitUserContentFilterStore* store = request->store;
    const std::string identifier = request->identifier;
    GBytes* source = request->source;
    webkit_user_content_filter_store_save(
        store, identifier.c_str(), source, nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            std::unique_ptr<CompileRequest> request(static_cast<CompileRequest*>(data));
            GError* error = nullptr;
            WebKitUserContentFilter* filter =
                webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            if (!filter) {
                // The message is copied before the error that owns it is cleared.
                std::string description = error ? error->message : "the content rules could not be compiled";
                g_clear_error(&error);
                request->completion(std::unexpected(std::move(description)));
                return;
            }
            // The finish call returns a reference of our own, which the rule list takes over.
            request->completion(std::make_shared<WebKitCompiledRuleList>(filter));
        },
        request.release());
}

}  // namespace

// Identifiers name their document's content, so a list stored under one is
// never stale: loading it spares the compilation at every start. A list that
// is missing or does not read (damaged, or from another engine version) is
// compiled again and replaces the stored one.
void WebKitContentRuleStore::compile(const std::string& identifier, const std::string& documentText,
                                     std::function<void(CompileResult)> completion) {
    // The request holds its own store reference and a copy of the text, so a compilation can still
    // follow the lookup after this object or the caller's string is gone.
    auto* request = new CompileRequest{WEBKIT_USER_CONTENT_FILTER_STORE(g_object_ref(store_)), identifier,
                                       g_bytes_new(documentText.data(), documentText.size()), std::move(completion)};
    webkit_user_content_filter_store_load(
        store_, identifier.c_str(), nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            std::unique_ptr<CompileRequest> request(static_cast<CompileRequest*>(data));
            GError* error = nullptr;
            WebKitUserContentFilter* filter =
                webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            // A failed load is not reported to the caller; its reason is dropped and compilation
            // follows.
            g_clear_error(&error);
            if (filter) {
                request->completion(std::make_shared<WebKitCompiledRuleList>(filter));
                return;
            }
            saveCompiled(std::move(request));
        },
        request);
}

void WebKitContentRuleStore::remove(const std::string& identifier, std::function<void(bool)> completion) {
    webkit_user_content_filter_store_remove(
        store_, identifier.c_str(), nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            // The completion was moved to the heap to outlive the call to remove; here it is owned
            // again and freed after use.
            std::unique_ptr<std::function<void(bool)>> completion(static_cast<std::function<void(bool)>*>(data));
            GError* error = nullptr;
            bool removed =
                webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            g_clear_error(&error);
            // Unlike in compile, the completion may be empty here, for callers that do not need
            // the outcome.
            if (*completion) (*completion)(removed);
        },
        new std::function<void(bool)>(std::move(completion)));
}

}  // namespace quarn
