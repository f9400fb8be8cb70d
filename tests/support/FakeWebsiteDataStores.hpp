/*
 * Shares ownership of the stores it hands out, so a profile's data lasts between requests even
 * when no caller holds the store. Every store keeps a reference to the one scheduler, which must
 * outlive them.
 */
#pragma once

#include "app/WebsiteDataStoreProvider.hpp"
#include "support/FakeWebsiteDataStore.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarn::test {

// Hands out FakeWebsiteDataStore objects: one per profile identifier, a new one
// for every non-persistent request.
class FakeWebsiteDataStores : public WebsiteDataStoreProvider {
public:
    explicit FakeWebsiteDataStores(Scheduler& scheduler) : scheduler_(scheduler) {}

    std::shared_ptr<WebsiteDataStore> persistentStore(const Uuid& profileID) override {
        auto& store = persistent_[profileID.toString()];
        // operator[] has just inserted a null pointer for an unknown profile; this fills it.
        if (!store) store = std::make_shared<FakeWebsiteDataStore>(scheduler_, true);
        return store;
    }
    std::shared_ptr<WebsiteDataStore> makeNonPersistentStore() override {
        nonPersistent.push_back(std::make_shared<FakeWebsiteDataStore>(scheduler_, false));
        return nonPersistent.back();
    }
    // Only the map's reference goes: a holder keeps the old store, and the next request makes an
    // empty one.
    bool removePersistentStore(const Uuid& profileID) override { return persistent_.erase(profileID.toString()) > 0; }

    std::vector<std::shared_ptr<FakeWebsiteDataStore>> nonPersistent;

private:
    Scheduler& scheduler_;
    std::map<std::string, std::shared_ptr<FakeWebsiteDataStore>> persistent_;
};

}  // namespace quarn::test
