#pragma once

#include "app/ProfileContext.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"

#include <memory>

namespace quarn::test {

// A profile context in a scratch folder over fake website data, and private
// contexts of it.
struct TestProfiles {
    explicit TestProfiles(Scheduler& scheduler) : stores(scheduler) {}

    std::shared_ptr<ProfileContext> makePrivate() { return ProfileContext::openPrivate(*persistent, stores); }

    ScratchFolder folder{"quarn-tab"};
    FakeWebsiteDataStores stores;
    std::shared_ptr<ProfileContext> persistent = ProfileContext::open(Profile{}, folder / "profile", stores);
};

}  // namespace quarn::test
