/*
 * Reads and removes a profile's website data through the data manager and cookie manager of one
 * network session. Each asynchronous method packs its completion and a weak reference to alive_
 * into a heap Pending and passes that to the engine as callback data. The callback takes
 * ownership, collects the engine's result, and runs the completion only if the store still exists.
 * Engine errors are not passed on: a failed fetch completes with an empty list, and a failed
 * removal completes like a successful one.
 */
#include "platform/webkit/WebKitWebsiteDataStore.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>

namespace quarn {

namespace {

// What a GIO callback needs: the completion, and whether the store still exists.
template <typename Completion>
struct Pending {
    // The store's alive_ is the one strong reference, so this expires when the store is destroyed,
    // even though the engine may still call back afterwards.
    std::weak_ptr<bool> alive;
    Completion completion;
};

// Returns an owning raw pointer for a C callback, which puts it into a unique_ptr. Completion is
// deduced by value from the moved argument, so the object has exactly the type P that the callback
// casts back to; a cast to another type would be undefined behaviour.
template <typename Completion>
Pending<Completion>* pending(const std::shared_ptr<bool>& alive, Completion completion) {
    return new Pending<Completion>{alive, std::move(completion)};
}

HTTPCookie fromSoup(SoupCookie* cookie) {
    HTTPCookie c;
    // A null from libsoup becomes empty text, because a std::string must not be built from a null
    // pointer.
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    c.name = text(soup_cookie_get_name(cookie));
    c.value = text(soup_cookie_get_value(cookie));
    c.domain = text(soup_cookie_get_domain(cookie));
    c.path = text(soup_cookie_get_path(cookie));
    // A session cookie has no expiry date, and expires then keeps the value HTTPCookie starts
    // with.
    if (GDateTime* expires = soup_cookie_get_expires(cookie))
        c.expires = Date(std::chrono::seconds(g_date_time_to_unix(expires)));
    c.secure = soup_cookie_get_secure(cookie);
    c.httpOnly = soup_cookie_get_http_only(cookie);
    return c;
}

}  // namespace

WebKitWebsiteDataStore::WebKitWebsiteDataStore(GObjectPtr<WebKitNetworkSession> session)
    : session_(std::move(session)) {}

// alive_ is declared after session_ and is therefore destroyed first, so completions are already
// switched off when the session reference is dropped.
WebKitWebsiteDataStore::~WebKitWebsiteDataStore() = default;

bool WebKitWebsiteDataStore::isPersistent() const { return !webkit_network_session_is_ephemeral(session_.get()); }

void WebKitWebsiteDataStore::fetchRecords(std::function<void(std::vector<WebsiteDataRecord>)> completion) {
    using P = Pending<decltype(completion)>;
    webkit_website_data_manager_fetch(
        webkit_network_session_get_website_data_manager(session_.get()), WEBKIT_WEBSITE_DATA_ALL, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<P> p(static_cast<P*>(data));
            GList* list = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            std::vector<WebsiteDataRecord> records;
            for (GList* item = list; item; item = item->next) {
                auto* record = static_cast<WebKitWebsiteData*>(item->data);
                const char* name = webkit_website_data_get_name(record);
                // The list holds one reference and the record takes a second. Freeing the list
                // gives back only the first, so the engine object stays valid for a later
                // removeRecords until the last copy of the record goes.
                records.push_back({name ? name : "", std::shared_ptr<void>(webkit_website_data_ref(record), [](void* r) {
                                       webkit_website_data_unref(static_cast<WebKitWebsiteData*>(r));
                                   })});
            }
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
            if (!p->alive.expired()) p->completion(std::move(records));
        },
        pending(alive_, std::move(completion)));
}

void WebKitWebsiteDataStore::removeRecords(std::vector<WebsiteDataRecord> records, std::function<void()> completion) {
    using P = Pending<decltype(completion)>;
    // The list borrows the pointers without taking references, which is why it is freed below with
    // g_list_free alone. Records without an engine object are skipped.
    GList* list = nullptr;
    for (const auto& record : records)
        if (record.engineRecord) list = g_list_prepend(list, record.engineRecord.get());
    if (!list) {
        // WebKit refuses an empty list; there is nothing to wait for.
        g_idle_add_once(
            [](gpointer data) {
                std::unique_ptr<P> p(static_cast<P*>(data));
                if (!p->alive.expired()) p->completion();
            },
            pending(alive_, std::move(completion)));
        return;
    }
    // Prepending a, b, c built c, b, a without walking the list for each entry; this restores the
    // caller's order.
    list = g_list_reverse(list);
    // WebKit copies the list before it returns; `records` keeps the entries alive until then.
    webkit_website_data_manager_remove(
        webkit_network_session_get_website_data_manager(session_.get()), WEBKIT_WEBSITE_DATA_ALL, list, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<P> p(static_cast<P*>(data));
            webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            if (!p->alive.expired()) p->completion();
        },
        pending(alive_, std::move(completion)));
    g_list_free(list);
}

void WebKitWebsiteDataStore::fetchCookies(std::function<void(std::vector<HTTPCookie>)> completion) {
    using P = Pending<decltype(completion)>;
    webkit_cookie_manager_get_all_cookies(
        webkit_network_session_get_cookie_manager(session_.get()), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<P> p(static_cast<P*>(data));
            GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            std::vector<HTTPCookie> cookies;
            for (GList* item = list; item; item = item->next) cookies.push_back(fromSoup(static_cast<SoupCookie*>(item->data)));
            // fromSoup has copied the texts, so the cookies can be freed with their list before
            // the completion runs.
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            if (!p->alive.expired()) p->completion(std::move(cookies));
        },
        pending(alive_, std::move(completion)));
}

void WebKitWebsiteDataStore::removeCookie(const HTTPCookie& cookie, std::function<void()> completion) {
    using P = Pending<decltype(completion)>;
    // The jar finds the cookie under its domain exactly as stored, then by
    // name, value and path.
    SoupCookie* target = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                         cookie.path.c_str(), -1);
    // The target carries no expiry (-1) and no flags, since they take no part in finding the
    // cookie.
    webkit_cookie_manager_delete_cookie(
        webkit_network_session_get_cookie_manager(session_.get()), target, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<P> p(static_cast<P*>(data));
            webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            if (!p->alive.expired()) p->completion();
        },
        pending(alive_, std::move(completion)));
    soup_cookie_free(target);
}

void WebKitWebsiteDataStore::removeAll(std::function<void()> completion) {
    using P = Pending<decltype(completion)>;
    // A span of 0 sets no limit on age, so data goes whenever it was last modified.
    webkit_website_data_manager_clear(
        webkit_network_session_get_website_data_manager(session_.get()), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<P> p(static_cast<P*>(data));
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            if (!p->alive.expired()) p->completion();
        },
        pending(alive_, std::move(completion)));
}

void WebKitWebsiteDataStore::removeModifiedSince(Date since, std::function<void()> completion) {
    using P = Pending<decltype(completion)>;
    // The manager takes a span back from now in which 0 means everything: a
    // start at or after now still asks for the shortest span, never for 0.
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now() - since);
    // A start one hour ago gives 3,600,000,000. One five seconds ahead gives -5,000,000, and one
    // less than a microsecond ago is cut to 0; both of these become 1.
    const GTimeSpan microseconds = std::max<GTimeSpan>(span.count(), 1);
    webkit_website_data_manager_clear(
        webkit_network_session_get_website_data_manager(session_.get()), WEBKIT_WEBSITE_DATA_ALL, microseconds, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<P> p(static_cast<P*>(data));
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            if (!p->alive.expired()) p->completion();
        },
        pending(alive_, std::move(completion)));
}

}  // namespace quarn
