#include "app/WebsiteDataStore.hpp"

#include "base/Text.hpp"
#include "tabs/SafetyRules.hpp"

#include <algorithm>

namespace quarn {

namespace {

// The cookie domain-match rule: `name` is `domain` or one of its subdomains.
// The dot boundary keeps "ample.com" out of "example.com".
bool domainMatches(std::string_view name, std::string_view domain) {
    if (domain.empty()) return false;
    if (name == domain) return true;
    return name.size() > domain.size() && name.ends_with(domain) && name[name.size() - domain.size() - 1] == '.';
}

std::string_view trimDots(std::string_view s) {
    while (!s.empty() && s.front() == '.') s.remove_prefix(1);
    while (!s.empty() && s.back() == '.') s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<WebsiteDataRecord> WebsiteDataStore::recordsOfSite(std::vector<WebsiteDataRecord> records,
                                                               std::string_view host) {
    // The engine names each record after its site exactly: a longer or shorter
    // name is another site ("bob.github.io" beside "alice.github.io").
    const std::string site = registrableDomain(host);
    std::erase_if(records, [&](const WebsiteDataRecord& record) {
        return site.empty() || text::toLower(record.displayName) != site;
    });
    return records;
}

std::vector<HTTPCookie> WebsiteDataStore::cookiesOfSite(std::vector<HTTPCookie> cookies, std::string_view host) {
    const std::string site = registrableDomain(host);
    const std::string lowerHost = text::toLower(host);
    std::erase_if(cookies, [&](const HTTPCookie& cookie) {
        const std::string lower = text::toLower(cookie.domain);
        const std::string_view domain = trimDots(lower);
        return !(domainMatches(domain, site) || domainMatches(lowerHost, domain));
    });
    std::stable_sort(cookies.begin(), cookies.end(),
                     [](const HTTPCookie& a, const HTTPCookie& b) { return a.name < b.name; });
    return cookies;
}

void WebsiteDataStore::clearSiteData(std::string_view host, std::function<void(int)> completion) {
    fetchRecords([this, host = std::string(host), completion = std::move(completion)](
                     std::vector<WebsiteDataRecord> records) mutable {
        auto kept = recordsOfSite(std::move(records), host);
        const int count = static_cast<int>(kept.size());
        removeRecords(std::move(kept), [count, completion = std::move(completion)] { completion(count); });
    });
}

void WebsiteDataStore::cookies(std::string_view host, std::function<void(std::vector<HTTPCookie>)> completion) {
    fetchCookies([host = std::string(host), completion = std::move(completion)](std::vector<HTTPCookie> all) {
        completion(cookiesOfSite(std::move(all), host));
    });
}

void WebsiteDataStore::deleteCookie(const HTTPCookie& cookie, std::function<void()> completion) {
    // The engine matches a cookie by its value too: read the jar again so that
    // a value changed since the list was shown still finds its cookie.
    fetchCookies([this, target = cookie, completion = std::move(completion)](std::vector<HTTPCookie> all) mutable {
        std::erase_if(all, [&](const HTTPCookie& stored) {
            return stored.name != target.name || stored.domain != target.domain || stored.path != target.path;
        });
        if (all.empty()) {
            completion();
            return;
        }
        auto remaining = std::make_shared<size_t>(all.size());
        auto done = std::make_shared<std::function<void()>>(std::move(completion));
        for (const auto& stored : all)
            removeCookie(stored, [remaining, done] {
                if (--*remaining == 0) (*done)();
            });
    });
}

void WebsiteDataStore::removeAllWebsiteData(std::function<void()> completion) { removeAll(std::move(completion)); }

}  // namespace quarn
