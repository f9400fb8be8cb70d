/*
 * Tests a secret store against a real Secret Service run for the test. Values go in and out
 * through the store, while a separate libsecret search looks at the same items from outside, to
 * count them, read their schema or replace their bytes. Items are told apart by a service and an
 * account attribute, and the tests also cover threads, a locked keyring and a missing service.
 */
#include "platform/secret/KeychainStore.hpp"

#include "support/gui/TestKeyring.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <thread>
#include <vector>

namespace quarn {
namespace {

using test::TestKeyring;

const char* const kProviderKeys = KeychainStore::providerKeysService;
const char* const kAccount = KeychainStore::accountService;

// One item as the Secret Service holds it, found by the two attributes whatever its schema.
struct StoredItem {
    std::string schema;
    std::string label;
    std::string secret;
};

// Searches through libsecret directly, without the store. It owns the service and the found items,
// so those pointers are valid only while the search lives. `items` is null both when nothing
// matches and when there is no service.
struct ItemSearch {
    SecretService* service = nullptr;
    GList* items = nullptr;

    ItemSearch(const std::string& serviceName, const std::string& name) {
        service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
        // The table frees its keys and values itself, which is why everything put into it is a
        // g_strdup copy.
        GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(attributes, g_strdup("service"), g_strdup(serviceName.c_str()));
        g_hash_table_insert(attributes, g_strdup("account"), g_strdup(name.c_str()));
        // No schema is given, so the attributes alone decide. SECRET_SEARCH_ALL returns every
        // match instead of just one, which is what lets the tests notice a duplicate.
        if (service)
            items = secret_service_search_sync(service, nullptr, attributes,
                                               SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                               nullptr, nullptr);
        g_hash_table_unref(attributes);
    }
    ~ItemSearch() {
        g_list_free_full(items, g_object_unref);
        if (service) g_object_unref(service);
    }
};

std::vector<StoredItem> storedItems(const std::string& serviceName, const std::string& name) {
    ItemSearch search(serviceName, name);
    std::vector<StoredItem> found;
    for (GList* entry = search.items; entry; entry = entry->next) {
        auto* item = SECRET_ITEM(entry->data);
        StoredItem stored;
        GHashTable* attributes = secret_item_get_attributes(item);
        // libsecret records the schema's name as an ordinary attribute under this key.
        if (auto* schema = static_cast<const char*>(g_hash_table_lookup(attributes, "xdg:schema")))
            stored.schema = schema;
        g_hash_table_unref(attributes);
        gchar* label = secret_item_get_label(item);
        stored.label = label ? label : "";
        g_free(label);
        // The secret is null when it could not be loaded, as for a locked item; the item is still
        // listed, with an empty `secret`.
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            stored.secret.assign(bytes, length);
            secret_value_unref(value);
        }
        found.push_back(stored);
    }
    return found;
}

class KeychainStoreTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test shares this keyring object with
    // another.
    TestKeyring keyring_;
};

TEST_F(KeychainStoreTest, AddsUpdatesAndDeletes) {
    KeychainStore store(kProviderKeys);
    const std::string name = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

    EXPECT_EQ(store.read(name), std::nullopt);
    EXPECT_TRUE(store.write("sk-first", name));
    EXPECT_EQ(store.read(name), "sk-first");

    // Looks at the stored item itself, since read() alone would not show its schema, its label or
    // a second copy.
    auto items = storedItems(kProviderKeys, name);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].schema, "io.quarn.Browser.Secret");
    EXPECT_EQ(items[0].secret, "sk-first");
    EXPECT_FALSE(items[0].label.empty());

    EXPECT_TRUE(store.write("sk-second", name));  // replaces, never adds a second item
    EXPECT_EQ(store.read(name), "sk-second");
    EXPECT_EQ(storedItems(kProviderKeys, name).size(), 1u);

    EXPECT_TRUE(store.write("", name));
    EXPECT_EQ(store.read(name), std::nullopt);
    EXPECT_TRUE(storedItems(kProviderKeys, name).empty());

    // Stored anew so that the nullopt write has something to delete.
    EXPECT_TRUE(store.write("again", name));
    EXPECT_TRUE(store.write(std::nullopt, name));
    EXPECT_EQ(store.read(name), std::nullopt);

    // Deleting what is not there succeeds.
    EXPECT_TRUE(store.write(std::nullopt, name));
    EXPECT_TRUE(store.write("", "never-stored"));
}

TEST_F(KeychainStoreTest, KeepsValuesExactly) {
    KeychainStore store(kAccount);
    // Values that trimming, re-encoding or a small size limit would change: outer spaces and a
    // newline, multi-byte text, 65536 bytes and quoted JSON.
    const std::string values[] = {
        " padded key \n",
        "Grüße, 日本語, 🙂",
        std::string(64 * 1024, 'k'),
        R"({"token":"abc","expires":"2026-12-16T03:15:11Z"})",
    };
    for (const auto& value : values) {
        ASSERT_TRUE(store.write(value, "identity.session"));
        EXPECT_EQ(store.read("identity.session"), value);
    }
}

TEST_F(KeychainStoreTest, ServicesNeverSeeEachOthersItems) {
    KeychainStore keys(kProviderKeys);
    KeychainStore account(kAccount);
    // The same name is used in both services, so only the service attribute keeps the items apart.
    ASSERT_TRUE(keys.write("provider secret", "shared-name"));
    EXPECT_EQ(account.read("shared-name"), std::nullopt);

    ASSERT_TRUE(account.write("account secret", "shared-name"));
    EXPECT_EQ(keys.read("shared-name"), "provider secret");
    EXPECT_EQ(account.read("shared-name"), "account secret");

    // Deleting must match on the service as well, or the provider's item would go too.
    ASSERT_TRUE(account.write(std::nullopt, "shared-name"));
    EXPECT_EQ(account.read("shared-name"), std::nullopt);
    EXPECT_EQ(keys.read("shared-name"), "provider secret");

    // Another store of the same service sees the first one's items at once.
    EXPECT_EQ(KeychainStore(kProviderKeys).read("shared-name"), "provider secret");
}

TEST_F(KeychainStoreTest, DataThatIsNotUtf8ReadsAsNothing) {
    KeychainStore store(kProviderKeys);
    ASSERT_TRUE(store.write("placeholder", "binary"));

    // The store made the item, so it has the attributes that read() looks for; libsecret now
    // replaces only its secret.
    ItemSearch search(kProviderKeys, "binary");
    ASSERT_NE(search.items, nullptr);
    // The byte 0xFF cannot occur in UTF-8, so these three bytes are not valid text.
    const char bytes[] = {'\xff', '\xfe', 'k'};
    SecretValue* value = secret_value_new(bytes, sizeof bytes, "application/octet-stream");
    EXPECT_TRUE(secret_item_set_secret_sync(SECRET_ITEM(search.items->data), value, nullptr, nullptr));
    secret_value_unref(value);

    EXPECT_EQ(store.read("binary"), std::nullopt);
}

TEST_F(KeychainStoreTest, ReadsSeveralItemsAtOnceInTheOrderAsked) {
    KeychainStore store(kAccount);
    ASSERT_TRUE(store.write("first value", "first"));
    ASSERT_TRUE(store.write("second value", "second"));
    ASSERT_TRUE(KeychainStore(kProviderKeys).write("another service", "third"));
    ASSERT_TRUE(store.write("placeholder", "binary"));
    ItemSearch search(kAccount, "binary");
    ASSERT_NE(search.items, nullptr);
    const char bytes[] = {'\xff', 'k'};
    SecretValue* value = secret_value_new(bytes, sizeof bytes, "application/octet-stream");
    ASSERT_TRUE(secret_item_set_secret_sync(SECRET_ITEM(search.items->data), value, nullptr, nullptr));
    secret_value_unref(value);

    using Values = std::vector<std::optional<std::string>>;
    // Each name gets its answer at its own position. "missing" was never stored, "third" exists
    // only in the other service and "binary" is not UTF-8; these three give nothing without
    // spoiling the rest.
    EXPECT_EQ(store.readAll({"second", "missing", "first", "third", "binary"}),
              (Values{"second value", std::nullopt, "first value", std::nullopt, std::nullopt}));
    EXPECT_EQ(store.readAll({"first"}), Values{"first value"});
    EXPECT_EQ(store.readAll({}), Values{});

    // A locked keyring answers nothing for any of them on the main thread.
    keyring_.lockDefaultCollection();
    EXPECT_EQ(store.readAll({"first", "second"}), (Values{std::nullopt, std::nullopt}));
}

TEST_F(KeychainStoreTest, WorksFromOtherThreads) {
    KeychainStore store(kAccount);
    // One slot for each thread, so the counts need no lock. They are read only after all threads
    // are joined.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string name = "item-" + std::to_string(t);
            for (int i = 0; i < 5; ++i) {
                const std::string value = name + "-" + std::to_string(i);
                // A failed write skips the read, so a round adds at most one failure.
                if (!store.write(value, name) || store.read(name) != value) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    // The rounds run from 0 to 4, each replacing the last value, so thread 2 leaves "item-2-4".
    EXPECT_EQ(store.read("item-2"), "item-2-4");
}

TEST_F(KeychainStoreTest, LockedKeyringAnswersAtOnceOnTheMainThread) {
    KeychainStore store(kProviderKeys);
    ASSERT_TRUE(store.write("kept", "existing"));
    keyring_.lockDefaultCollection();

    // No unlock prompt is raised on the main thread: each call gives up at once.
    EXPECT_EQ(store.read("existing"), std::nullopt);
    EXPECT_FALSE(store.write("changed", "existing"));
    EXPECT_FALSE(store.write(std::nullopt, "existing"));
    EXPECT_FALSE(store.write("new", "missing"));

    // Locked items can still be found by their attributes, so they can be counted without
    // unlocking.
    EXPECT_EQ(storedItems(kProviderKeys, "existing").size(), 1u);  // nothing was deleted
    EXPECT_TRUE(storedItems(kProviderKeys, "missing").empty());     // nor added
}

// Uses no fixture, because the keyring has to end in the middle of the test.
TEST(KeychainStoreWithoutServiceTest, FailsWithoutASecretService) {
    {
        // The write shows that the service worked while the keyring lived, so the failures below
        // come from its absence.
        TestKeyring keyring;
        ASSERT_TRUE(KeychainStore(kProviderKeys).write("stored before", "key"));
    }
    // The keyring is gone and the test's bus cannot start another one.
    KeychainStore store(kProviderKeys);
    EXPECT_EQ(store.read("key"), std::nullopt);
    EXPECT_FALSE(store.write("secret", "key"));
    // Deleting an absent item succeeds when the service runs, so false here means that the service
    // could not be reached.
    EXPECT_FALSE(store.write(std::nullopt, "key"));
    EXPECT_FALSE(store.write("secret", "other"));
    EXPECT_EQ(store.read("other"), std::nullopt);
}

}  // namespace
}  // namespace quarn
