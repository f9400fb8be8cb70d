/*
 * Serves requests for the search scheme from memory: the handler looks up a page by address and
 * finishes the request within the same call, with that page or an error. Registration marks the
 * context object itself, so the mark lasts as long as the context and no separate table is needed.
 */
#include "platform/webkit/SearchSchemeHandler.hpp"

#include "platform/gtk/GObjectPtr.hpp"
#include "search/SearchResultsAddress.hpp"
#include "tabs/SearchPlaceholderHandler.hpp"

#include <gio/gio.h>

#include <string>

namespace quarn {

namespace {

constexpr const char* kRegisteredKey = "quarn-search-scheme-registered";

// Every request is answered completely here, so there is never a task to stop.
void answer(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto page = SearchPlaceholderHandler::pageForRequest(uri ? std::optional<std::string>(uri) : std::nullopt);
    if (!page) {
        // An address without a page ends as a load error. The error object stays ours and is freed
        // after the call.
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "Bad URL");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const gint64 length = static_cast<gint64>(page->size());
    // g_bytes_new copies the page text, so WebKit can go on reading the stream after `page` is
    // destroyed on return.
    GBytes* bytes = g_bytes_new(page->data(), page->size());
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
    std::string contentType = std::string(SearchPlaceholderHandler::mimeType) + "; charset=" +
                              std::string(SearchPlaceholderHandler::textEncoding);
    webkit_uri_scheme_response_set_content_type(response.get(), contentType.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void SearchSchemeHandler::registerOn(WebKitWebContext* context) {
    if (g_object_get_data(G_OBJECT(context), kRegisteredKey)) return;
    g_object_set_data(G_OBJECT(context), kRegisteredKey, GINT_TO_POINTER(1));
    const std::string scheme(kSearchScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, nullptr, nullptr);
}

}  // namespace quarn
