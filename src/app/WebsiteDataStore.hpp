#pragma once

#include "app/HTTPCookie.hpp"
#include "app/WebsiteDataRecord.hpp"
#include "base/Dates.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The web engine's store of a profile's website data: cookies, caches, local
// storage and the rest, on disk for a profile or in memory for a private
// window. The engine side implements the four primitives; every call starts
// on the main thread and its completion runs there later, never after the
// store is gone. The engine reports no errors for these.
class WebsiteDataStore {
public:
    virtual ~WebsiteDataStore() = default;

    virtual bool isPersistent() const = 0;

    // Every record, for all kinds of data.
    virtual void fetchRecords(std::function<void(std::vector<WebsiteDataRecord>)> completion) = 0;
    // Removes all kinds of data of the given records.
    virtual void removeRecords(std::vector<WebsiteDataRecord> records, std::function<void()> completion) = 0;
    // Every cookie of the store's cookie jar.
    virtual void fetchCookies(std::function<void(std::vector<HTTPCookie>)> completion) = 0;
    // Removes the stored cookie equal to `cookie` in name, value, domain and path.
    virtual void removeCookie(const HTTPCookie& cookie, std::function<void()> completion) = 0;
    // Removes all data of every kind, whenever it was made.
    virtual void removeAll(std::function<void()> completion) = 0;
    // Removes the data of every kind modified at or after `since`.
    virtual void removeModifiedSince(Date since, std::function<void()> completion) = 0;

    // Removes all data of the site `host` belongs to and gives the number of
    // records removed.
    void clearSiteData(std::string_view host, std::function<void(int)> completion);
    // The cookies of the site `host` belongs to, sorted by name (stable).
    void cookies(std::string_view host, std::function<void(std::vector<HTTPCookie>)> completion);
    // Removes the cookies stored under the name, domain and path of `cookie`
    // (whatever their value is now), never a same-named cookie of another
    // domain or path.
    void deleteCookie(const HTTPCookie& cookie, std::function<void()> completion);
    // Removes all website data.
    void removeAllWebsiteData(std::function<void()> completion);

    // The records named after the site of `host`.
    static std::vector<WebsiteDataRecord> recordsOfSite(std::vector<WebsiteDataRecord> records, std::string_view host);
    // The cookies a page of `host` and its site may see, sorted by name (stable).
    static std::vector<HTTPCookie> cookiesOfSite(std::vector<HTTPCookie> cookies, std::string_view host);
};

}  // namespace quarn
