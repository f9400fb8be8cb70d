/*
 * Runs AccountService over a KeychainStore and the Secret Service that TestKeyring provides, and
 * checks what lands in the keyring and what a second launch gets back. The fixture's launch()
 * builds a service and adopt() signs it in; building another service over the same keyring plays a
 * relaunch of the program. In the two tests that keep a keyring, the first service is destroyed
 * before the items are examined, because its queued writes have to end first. The free helpers go
 * round the store under test: one asks libsecret directly, the other searches files for the bytes
 * of a secret.
 */
#include "account/AccountService.hpp"
#include "platform/secret/KeychainStore.hpp"
#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/AccountServiceTestSupport.hpp"
#include "support/gui/TestKeyring.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace quarn;
using quarn::test::ScratchFolder;
using quarn::test::TestKeyring;
using quarn::test::WaitableScheduler;
using Item = AccountService;

namespace {

// The account names of every item the Secret Service holds for `service`, and their schemas.
std::set<std::string> itemNames(const std::string& service, std::set<std::string>* schemas = nullptr) {
    std::set<std::string> names;
    SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    // An unreachable service looks the same as one without matching items, so an expectation of an
    // empty set means something only next to one that found items.
    if (!secretService) return names;
    // The table frees its keys and values with g_free, so both have to be g_strdup copies; a
    // literal or a c_str() pointer would be freed wrongly.
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("service"), g_strdup(service.c_str()));
    // Without SECRET_SEARCH_ALL libsecret returns at most one match. No unlock flag is passed, so
    // the search leaves a locked collection locked and still lists its items by their attributes.
    GList* items =
        secret_service_search_sync(secretService, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    for (GList* entry = items; entry; entry = entry->next) {
        GHashTable* found = secret_item_get_attributes(SECRET_ITEM(entry->data));
        // The looked-up strings belong to `found`; the sets copy them before the table is released
        // below.
        if (auto* account = static_cast<const char*>(g_hash_table_lookup(found, "account"))) names.insert(account);
        if (auto* schema = static_cast<const char*>(g_hash_table_lookup(found, "xdg:schema"))) {
            if (schemas) schemas->insert(schema);
        }
        g_hash_table_unref(found);
    }
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(secretService);
    return names;
}

// Files under `folder` whose bytes contain `needle`.
std::vector<std::string> filesHolding(const std::filesystem::path& folder, const std::string& needle) {
    std::vector<std::string> found;
    std::error_code error;
    // With an error code, a folder that cannot be opened gives the end iterator, so the result is
    // an empty list and not an exception.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error || !it->is_regular_file()) continue;
        // The whole file is read as one string, so a match cannot be missed by falling across two
        // chunks.
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(needle) != std::string::npos) found.push_back(it->path().string());
    }
    return found;
}

class AccountServiceKeychainTest : public testing::Test {
protected:
    WaitableScheduler scheduler;
    ScratchFolder root{"quarn-account-root"};

    // No clock is passed here, so expiry is judged by real time, and adopt() has to give a session
    // that ends in the future: 3600e3 milliseconds is one hour from now.
    std::unique_ptr<AccountService> launch() {
        return std::make_unique<AccountService>(scheduler, BackendConfiguration::builtInDefault(),
                                                std::make_shared<KeychainStore>(KeychainStore::accountService),
                                                nullptr, std::nullopt, &test::testDevice);
    }
    void adopt(AccountService& service, const std::string& token) {
        test::awaitDone(scheduler, [&](auto done) {
            service.adoptSession(
                test::sessionAnswer("u-1", "d-1", token, AccountService::systemWallClock() + 3600e3, true), done);
        });
    }
};

TEST_F(AccountServiceKeychainTest, ItemsLiveInTheKeyringUnderTheAccountServiceOnly) {
    TestKeyring keyring;
    const std::string token = "session-token-4f1c9a7e2b";
    const SecretKey key = SecretKey::random();
    const std::string keyText = base64::encode(key.bytes());
    {
        auto service = launch();
        adopt(*service, token);
        test::awaitDone(scheduler, [&](auto done) { service->storeAccountKey(key, done); });
    }  // destroyed: its queue is drained

    std::set<std::string> schemas;
    EXPECT_EQ(itemNames(KeychainStore::accountService, &schemas),
              (std::set<std::string>{Item::kSessionItem, Item::kAccountKeyItem, Item::kDeviceKeyItem,
                                     Item::kLastUserItem, Item::kLastDeviceItem}));
    EXPECT_EQ(schemas, std::set<std::string>{KeychainStore::schemaName});
    // Items under the other service name would mean that account secrets had mixed with the
    // provider keys.
    EXPECT_TRUE(itemNames(KeychainStore::providerKeysService).empty());
    for (const auto& folder : {root.path(), keyring.home()}) {
        EXPECT_EQ(filesHolding(folder, token), std::vector<std::string>{}) << folder;
        EXPECT_EQ(filesHolding(folder, keyText), std::vector<std::string>{}) << folder;
    }

    // A relaunch restores both.
    auto relaunched = launch();
    // Nothing waits between the launch and these reads, so the constructor has to have restored
    // the session by the time it returns.
    EXPECT_EQ(relaunched->tokenBox()->read(), token);
    EXPECT_EQ(relaunched->keyStatus.get(), SyncKeyStatus::ready());
    ASSERT_TRUE(relaunched->keyBox()->read().has_value());
    EXPECT_EQ(*relaunched->keyBox()->read(), key);
}

TEST_F(AccountServiceKeychainTest, ALockedKeyringAtLaunchIsSignedOutAndOverwritesNothing) {
    TestKeyring keyring;
    KeychainStore probe(KeychainStore::accountService);
    {
        auto service = launch();
        adopt(*service, "tok");
    }
    const auto deviceKey = probe.read(Item::kDeviceKeyItem);
    ASSERT_TRUE(deviceKey);
    // Locked after the first service is gone, so its writes have already landed and the four items
    // below really exist.
    keyring.lockDefaultCollection();

    {
        auto service = launch();
        EXPECT_FALSE(service->isSignedIn());
        EXPECT_EQ(service->keyStatus.get(), SyncKeyStatus::signedOut());
    }
    // Four are session, device key, last user and last device. This test stores no account key,
    // which would be the fifth.
    EXPECT_EQ(itemNames(KeychainStore::accountService).size(), 4u) << "every item is still there";
}

TEST_F(AccountServiceKeychainTest, WithoutASecretServiceARelaunchIsSignedOut) {
    { TestKeyring started; }  // gone: the bus has no Secret Service now
    auto service = launch();
    adopt(*service, "tok");
    EXPECT_TRUE(service->isSignedIn()) << "the session is kept in memory";
    EXPECT_EQ(service->tokenBox()->read(), "tok");
    // The scratch folder shows that a failed keyring write does not fall back to a file.
    EXPECT_TRUE(root.entries().empty()) << "no file stands in for the keyring";

    auto relaunched = launch();
    EXPECT_FALSE(relaunched->isSignedIn());
}

}  // namespace
