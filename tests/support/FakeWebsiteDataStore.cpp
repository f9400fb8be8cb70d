/*
 * Answers fetches from lists that a test fills and inspects directly. Fetches and removals post
 * their completion to the scheduler, while a removal by record, by cookie or of everything edits
 * the lists before it returns, so a test can see the new state before the callback has run. A
 * fetch copies its list when called, so later changes do not reach its result.
 */
#include "support/FakeWebsiteDataStore.hpp"

#include <algorithm>

namespace quarn::test {

void FakeWebsiteDataStore::fetchRecords(std::function<void(std::vector<WebsiteDataRecord>)> completion) {
    std::vector<WebsiteDataRecord> records;
    // Each record carries its own heap copy of the name as std::string; removeRecords casts back
    // to that type, so it must be given records made this way.
    for (const auto& name : recordNames) records.push_back({name, std::make_shared<std::string>(name)});
    scheduler_.post([records = std::move(records), completion = std::move(completion)] { completion(records); });
}

void FakeWebsiteDataStore::removeRecords(std::vector<WebsiteDataRecord> records, std::function<void()> completion) {
    std::vector<std::string> names;
    for (const auto& record : records) {
        // The engine works on its own records, not on the names.
        names.push_back(*std::static_pointer_cast<std::string>(record.engineRecord));
        // Drops every equal name: removing "a" from a, b, a leaves b. A name already gone is still
        // logged.
        std::erase(recordNames, names.back());
    }
    removals.push_back(std::move(names));
    scheduler_.post(std::move(completion));
}

void FakeWebsiteDataStore::fetchCookies(std::function<void(std::vector<HTTPCookie>)> completion) {
    scheduler_.post([cookies = cookieJar, completion = std::move(completion)] { completion(cookies); });
}

void FakeWebsiteDataStore::removeCookie(const HTTPCookie& cookie, std::function<void()> completion) {
    // As the engine: the domain's cookie equal in name, value and path.
    std::erase_if(cookieJar, [&](const HTTPCookie& stored) {
        return stored.domain == cookie.domain && stored.name == cookie.name && stored.value == cookie.value &&
               stored.path == cookie.path;
    });
    scheduler_.post(std::move(completion));
}

void FakeWebsiteDataStore::removeAll(std::function<void()> completion) {
    ++removeAllCalls;
    recordNames.clear();
    cookieJar.clear();
    scheduler_.post(std::move(completion));
}

void FakeWebsiteDataStore::removeModifiedSince(Date since, std::function<void()> completion) {
    // The fake keeps no modification dates: it only notes the call.
    removedSince.push_back(since);
    scheduler_.post(std::move(completion));
}

}  // namespace quarn::test
