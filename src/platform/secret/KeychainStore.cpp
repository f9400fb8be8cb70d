/*
 * Keeps text secrets in the desktop's Secret Service through libsecret, found by a service and an
 * account attribute. The public methods block until the service has answered. Reading works on
 * bare D-Bus paths, singly or as a batch, while writing loads the matching items and then deletes,
 * updates or adds. Locked items are unlocked only on threads where mayPrompt allows it; elsewhere
 * they count as unreadable and make a write fail. Errors are cleared where they occur, so callers
 * see just an empty value or false.
 */
#include "platform/secret/KeychainStore.hpp"

#include "base/Text.hpp"

// The D-Bus path calls read an item without building a proxy for it (a
// round trip fewer per read); libsecret keeps them behind this define.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <memory>

#include <unistd.h>

namespace quarn {

namespace {

// Built on first use and kept for the life of the process. Zero-initialising the struct leaves a
// null name after the two attributes, which ends the list for libsecret.
const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema made{};
        made.name = KeychainStore::schemaName;
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &s;
}

// unique_ptr skips its deleter for null, so the result of a failed call can be wrapped without a
// check.
struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

struct SecretValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

// The element type is gchar*, so the pointer held is a gchar**: get()[0] is the first string, or
// null when the array is empty.
struct StrvDeleter {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
using Strv = std::unique_ptr<gchar*, StrvDeleter>;

// The items a search found, released together.
struct ItemList {
    GList* items = nullptr;
    ItemList() = default;
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    // A null list is an empty one and frees nothing. Copying is deleted because two lists would
    // release the same references.
    ~ItemList() { g_list_free_full(items, g_object_unref); }

    bool anyLocked() const {
        for (GList* entry = items; entry; entry = entry->next)
            if (secret_item_get_locked(SECRET_ITEM(entry->data))) return true;
        return false;
    }
};

// Drops the error of a failed call: failures are answered as nothing or false.
void clear(GError*& error) {
    g_clear_error(&error);
}

// Only calls made off the main thread may wait for the user to unlock
// (the main thread's id is the process id).
bool mayPrompt() {
    return ::gettid() != ::getpid();
}

// The table owns copies of its keys and values and frees them itself, so the arguments need not
// outlive it.
Attributes attributesFor(const std::string& service, const std::string& name) {
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("service"), g_strdup(service.c_str()));
    g_hash_table_insert(attributes, g_strdup("account"), g_strdup(name.c_str()));
    return Attributes(attributes);
}

// The items with both attributes, unlocked when that is allowed here; false
// when the service could not be searched.
bool search(SecretService* service, GHashTable* attributes, SecretSearchFlags flags, ItemList& found) {
    // Without this flag locked items are still found but stay locked, which is what lets write
    // notice them through anyLocked.
    if (mayPrompt()) flags = SecretSearchFlags(flags | SECRET_SEARCH_UNLOCK);
    GError* error = nullptr;
    // A null list without an error means that nothing matched, which is a successful search.
    found.items = secret_service_search_sync(service, schema(), attributes, flags, nullptr, &error);
    if (!error) return true;
    clear(error);
    return false;
}

bool unlock(SecretService* service, gpointer object) {
    // A one-element list on the stack, so there is no list node to free; the returned list holds
    // references of its own and is released.
    GList objects{object, nullptr, nullptr};
    GList* unlocked = nullptr;
    GError* error = nullptr;
    int count = secret_service_unlock_sync(service, &objects, nullptr, &unlocked, &error);
    g_list_free_full(unlocked, g_object_unref);
    clear(error);
    // A dismissed prompt need not set an error, so the count decides.
    return count == 1;
}

// Goes on after a failure, so the remaining items still get the new value, but a single failure
// makes the result false.
bool updateItems(const ItemList& found, SecretValue* value) {
    bool updated = true;
    for (GList* entry = found.items; entry; entry = entry->next) {
        GError* error = nullptr;
        if (!secret_item_set_secret_sync(SECRET_ITEM(entry->data), value, nullptr, &error)) updated = false;
        clear(error);
    }
    return updated;
}

// An empty list gives true: removing a name that was not stored counts as success.
bool deleteItems(const ItemList& found) {
    bool deleted = true;
    for (GList* entry = found.items; entry; entry = entry->next) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(entry->data), nullptr, &error)) deleted = false;
        clear(error);
    }
    return deleted;
}

// libsecret's shared proxy of the session bus's Secret Service (a new
// reference), or null when there is none.
GObjectPtr<SecretService> acquireService() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    clear(error);
    return GObjectPtr<SecretService>(service);
}

// The secret as text; nothing when it is not UTF-8.
std::optional<std::string> textOf(SecretValue* value) {
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The length comes from the value, not from a terminator, so embedded zero bytes are kept.
    std::string text(bytes ? bytes : "", bytes ? length : 0);
    if (!text::isValidUtf8(text)) return std::nullopt;
    return text;
}

// Adds an item to the default collection. write calls this only after its search found no item to
// update.
bool addItem(SecretService* service, GHashTable* attributes, const std::string& label, SecretValue* value) {
    GError* error = nullptr;
    GObjectPtr<SecretCollection> collection(
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    // The error is checked before the pointer, because null without an error has a meaning of its
    // own: the alias points to no collection.
    if (error) {
        clear(error);
        return false;
    }
    if (!collection) {
        // No default collection yet: creating one asks the user for a password.
        if (!mayPrompt()) return false;
        bool stored = secret_service_store_sync(service, schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                label.c_str(), value, nullptr, &error);
        clear(error);
        return stored;
    }
    // The tests run left to right: an unlocked collection needs no permission, and unlock, which
    // may ask the user, is reached only where mayPrompt holds.
    if (secret_collection_get_locked(collection.get()) && (!mayPrompt() || !unlock(service, collection.get())))
        return false;
    GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), schema(), attributes, label.c_str(), value,
                                                        SECRET_ITEM_CREATE_NONE, nullptr, &error));
    clear(error);
    return item != nullptr;
}

}  // namespace

// Searches for paths, picks one and fetches its secret. When several items match, the first path
// of the chosen group is used.
std::optional<std::string> KeychainStore::read(const std::string& name) const {
    auto service = acquireService();
    if (!service) return std::nullopt;
    auto attributes = attributesFor(service_, name);
    gchar** unlockedPaths = nullptr;
    gchar** lockedPaths = nullptr;
    GError* error = nullptr;
    const bool searched = secret_service_search_for_dbus_paths_sync(service.get(), schema(), attributes.get(), nullptr,
                                                                    &unlockedPaths, &lockedPaths, &error);
    Strv unlocked(unlockedPaths), locked(lockedPaths);
    if (!searched) {
        clear(error);
        return std::nullopt;
    }
    std::string path;
    // An unlocked match wins even when locked ones exist, so the user is not asked needlessly.
    if (unlocked && unlocked.get()[0]) {
        path = unlocked.get()[0];
    } else if (locked && locked.get()[0] && mayPrompt()) {
        // Only the first locked match is unlocked; the array needs its closing null.
        const gchar* first[] = {locked.get()[0], nullptr};
        gchar** madeUnlocked = nullptr;
        secret_service_unlock_dbus_paths_sync(service.get(), first, nullptr, &madeUnlocked, &error);
        Strv opened(madeUnlocked);
        clear(error);
        // A dismissed prompt leaves no opened path, which reads as no value.
        if (!opened || !opened.get()[0]) return std::nullopt;
        path = opened.get()[0];
    } else {
        return std::nullopt;  // none, or locked on the main thread
    }
    SecretValuePtr value(secret_service_get_secret_for_dbus_path_sync(service.get(), path.c_str(), nullptr, &error));
    clear(error);
    return textOf(value.get());
}

// The result has one entry per name, in the order of names, and an entry stays empty when its
// value cannot be read. Fewer than two names gain nothing from batching and go through read.
std::vector<std::optional<std::string>> KeychainStore::readAll(const std::vector<std::string>& names) const {
    std::vector<std::optional<std::string>> values(names.size());
    if (names.size() < 2) {
        if (!names.empty()) values[0] = read(names[0]);
        return values;
    }
    auto service = acquireService();
    if (!service) return values;

    // Every search is sent before the first answer is awaited, on a context of
    // this call's own so no other source runs meanwhile.
    struct Search {
        Strv unlocked, locked;
        bool done = false, searched = false;
    };
    // Sized once and not resized afterwards, because the callbacks hold pointers to its elements
    // until they have run.
    std::vector<Search> searches(names.size());
    GMainContext* context = g_main_context_new();
    // An asynchronous call answers on the context that is the thread's default when it starts, so
    // this comes before the searches.
    g_main_context_push_thread_default(context);
    for (size_t i = 0; i < names.size(); ++i) {
        auto attributes = attributesFor(service_, names[i]);
        secret_service_search_for_dbus_paths(
            service.get(), schema(), attributes.get(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* search = static_cast<Search*>(data);
                gchar** unlocked = nullptr;
                gchar** locked = nullptr;
                GError* error = nullptr;
                search->searched = secret_service_search_for_dbus_paths_finish(SECRET_SERVICE(source), result,
                                                                              &unlocked, &locked, &error);
                search->unlocked.reset(unlocked);
                search->locked.reset(locked);
                clear(error);
                // Set after a failed search too; otherwise the loop waiting on this entry would
                // not end.
                search->done = true;
            },
            &searches[i]);
    }
    // Answers may arrive in another order. If the third comes while the first is awaited, its
    // callback runs then, and the third wait ends at once.
    for (const auto& search : searches)
        while (!search.done) g_main_context_iteration(context, TRUE);
    // Popped on the thread that pushed it, and before read is called below, so read's own calls do
    // not use this context.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    // Unlocked matches are gathered here for one combined fetch, while locked ones go through
    // read. With names A unlocked, B locked and C absent, paths holds A's path, B is read singly
    // where prompting is allowed, and C stays empty.
    std::vector<const gchar*> paths;
    for (size_t i = 0; i < names.size(); ++i) {
        const auto& search = searches[i];
        if (!search.searched) continue;
        if (search.unlocked && search.unlocked.get()[0])
            paths.push_back(search.unlocked.get()[0]);
        else if (search.locked && search.locked.get()[0] && mayPrompt())
            values[i] = read(names[i]);  // unlocking asks the user: one at a time
    }
    // Tested before the closing null is added, since the array is not empty after that. Values
    // that read has filled in are returned as they are.
    if (paths.empty()) return values;
    paths.push_back(nullptr);
    GError* error = nullptr;
    GHashTable* secrets = secret_service_get_secrets_for_dbus_paths_sync(service.get(), paths.data(), nullptr, &error);
    clear(error);
    if (!secrets) return values;
    for (size_t i = 0; i < names.size(); ++i) {
        const auto& search = searches[i];
        // The same condition that put a path into the batch, so entries filled by read are not
        // overwritten.
        if (!search.searched || !search.unlocked || !search.unlocked.get()[0]) continue;
        // A path missing from the answer looks up as null and gives no value. A name listed twice
        // finds the same entry both times. textOf copies the text, so the table can be released
        // afterwards.
        values[i] = textOf(static_cast<SecretValue*>(g_hash_table_lookup(secrets, search.unlocked.get()[0])));
    }
    g_hash_table_unref(secrets);
    return values;
}

// Stores the value under the name, replacing what is there. The search comes first because its
// result decides between deleting, updating and adding.
bool KeychainStore::write(const std::optional<std::string>& value, const std::string& name) {
    auto service = acquireService();
    if (!service) return false;
    auto attributes = attributesFor(service_, name);
    ItemList found;
    // Asks for every match, not just the first, so duplicates are updated or deleted together. Off
    // the main thread this search may already have unlocked them; items still locked end the write
    // below.
    if (!search(service.get(), attributes.get(), SECRET_SEARCH_ALL, found)) return false;
    // Changing a locked item would ask for the password; fail instead, changing nothing.
    if (found.anyLocked()) return false;

    // An empty string is treated like no value: the items are removed, so an empty secret is not
    // stored.
    if (!value || value->empty()) return deleteItems(found);

    SecretValuePtr secret(secret_value_new(value->data(), gssize(value->size()), "text/plain"));
    // Existing items only get their data replaced; a failed update never falls back to adding.
    if (found.items) return updateItems(found, secret.get());
    // The label is what a keyring program displays; later searches go by the attributes, not by
    // it.
    return addItem(service.get(), attributes.get(), service_ + ": " + name, secret.get());
}

}  // namespace quarn
