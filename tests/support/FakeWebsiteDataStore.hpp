#pragma once

#include "app/WebsiteDataStore.hpp"
#include "base/Scheduler.hpp"

#include <string>
#include <vector>

namespace quarn::test {

// Website data held in two lists; every completion is posted to the scheduler,
// as the engine answers later. Records what was removed.
class FakeWebsiteDataStore : public WebsiteDataStore {
public:
    FakeWebsiteDataStore(Scheduler& scheduler, bool persistent = true)
        : scheduler_(scheduler), persistent_(persistent) {}

    std::vector<std::string> recordNames;
    std::vector<HTTPCookie> cookieJar;
    std::vector<std::vector<std::string>> removals;  // names given to each removeRecords call
    int removeAllCalls = 0;
    std::vector<Date> removedSince;  // the start of each removeModifiedSince call

    bool isPersistent() const override { return persistent_; }
    void fetchRecords(std::function<void(std::vector<WebsiteDataRecord>)> completion) override;
    void removeRecords(std::vector<WebsiteDataRecord> records, std::function<void()> completion) override;
    void fetchCookies(std::function<void(std::vector<HTTPCookie>)> completion) override;
    void removeCookie(const HTTPCookie& cookie, std::function<void()> completion) override;
    void removeAll(std::function<void()> completion) override;
    void removeModifiedSince(Date since, std::function<void()> completion) override;

private:
    Scheduler& scheduler_;
    bool persistent_;
};

}  // namespace quarn::test
