#include "platform/webkit/WebKitContentRuleStore.hpp"

#include "base/Files.hpp"
#include "platform/webkit/WebKitCompiledRuleList.hpp"

namespace quarn {

std::shared_ptr<WebKitContentRuleStore> WebKitContentRuleStore::create(const std::filesystem::path& folder) {
    if (files::createFolders(folder)) return nullptr;
    return std::shared_ptr<WebKitContentRuleStore>(
        new WebKitContentRuleStore(webkit_user_content_filter_store_new(folder.c_str())));
}

WebKitContentRuleStore::~WebKitContentRuleStore() { g_object_unref(store_); }

void WebKitContentRuleStore::compile(const std::string& identifier, const std::string& documentText,
                                     std::function<void(CompileResult)> completion) {
    GBytes* source = g_bytes_new(documentText.data(), documentText.size());
    webkit_user_content_filter_store_save(
        store_, identifier.c_str(), source, nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(CompileResult)>> completion(
                static_cast<std::function<void(CompileResult)>*>(data));
            GError* error = nullptr;
            WebKitUserContentFilter* filter =
                webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            if (!filter) {
                std::string description = error ? error->message : "the content rules could not be compiled";
                g_clear_error(&error);
                (*completion)(std::unexpected(std::move(description)));
                return;
            }
            (*completion)(std::make_shared<WebKitCompiledRuleList>(filter));
        },
        new std::function<void(CompileResult)>(std::move(completion)));
    g_bytes_unref(source);
}

void WebKitContentRuleStore::remove(const std::string& identifier, std::function<void(bool)> completion) {
    webkit_user_content_filter_store_remove(
        store_, identifier.c_str(), nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(bool)>> completion(static_cast<std::function<void(bool)>*>(data));
            GError* error = nullptr;
            bool removed =
                webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            g_clear_error(&error);
            if (*completion) (*completion)(removed);
        },
        new std::function<void(bool)>(std::move(completion)));
}

}  // namespace quarn
