#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class Scheduler;
class SecretStore;
class SerialQueue;

// The assistant keys as the settings see them: which providers have one, and
// saving or deleting one. The secret store is only ever called on a queue of
// this object's own (a locked keyring may prompt, which must not hold up the
// main thread); answers come back on the main thread, never after this object
// is gone, and a call still running then does not hold up its destruction.
// Key texts pass through here only on their way in: nothing is read back.
class ProviderKeys {
public:
    // The store must outlive every call made.
    ProviderKeys(SecretStore& secrets, Scheduler& mainThread);
    ~ProviderKeys();
    ProviderKeys(const ProviderKeys&) = delete;
    ProviderKeys& operator=(const ProviderKeys&) = delete;

    // Whether each provider has a stored key, by id.
    void readPresence(std::vector<std::string> ids, std::function<void(std::map<std::string, bool>)> done);
    // Stores the key exactly as given (nothing or empty deletes it); done hears
    // whether the store took it.
    void write(std::string id, std::optional<std::string> key, std::function<void(bool)> done);

private:
    SecretStore& secrets_;
    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
