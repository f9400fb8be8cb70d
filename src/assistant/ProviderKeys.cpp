#include "assistant/ProviderKeys.hpp"

#include "app/SecretStore.hpp"
#include "base/SerialQueue.hpp"

namespace quarn {

ProviderKeys::ProviderKeys(SecretStore& secrets, Scheduler& mainThread)
    : secrets_(secrets), queue_(std::make_shared<SerialQueue>(mainThread)) {}

ProviderKeys::~ProviderKeys() {
    // Destroying the queue here would wait for a keyring call that may be
    // prompting. The queue instead lets itself go once its jobs are done, on
    // the main thread; their answers find this object gone and are dropped.
    auto queue = queue_;
    queue->async([] {}, [queue]() mutable { queue.reset(); });
}

void ProviderKeys::readPresence(std::vector<std::string> ids,
                                std::function<void(std::map<std::string, bool>)> done) {
    std::weak_ptr<bool> alive = alive_;
    queue_->async(
        [&secrets = secrets_, ids] {
            std::map<std::string, bool> present;
            const auto values = secrets.readAll(ids);
            for (size_t i = 0; i < ids.size() && i < values.size(); ++i) present[ids[i]] = values[i].has_value();
            return present;
        },
        [alive, done = std::move(done)](std::map<std::string, bool> present) {
            if (!alive.expired()) done(std::move(present));
        });
}

void ProviderKeys::write(std::string id, std::optional<std::string> key, std::function<void(bool)> done) {
    std::weak_ptr<bool> alive = alive_;
    queue_->async([&secrets = secrets_, id = std::move(id), key = std::move(key)] { return secrets.write(key, id); },
                  [alive, done = std::move(done)](bool stored) {
                      if (!alive.expired()) done(stored);
                  });
}

}  // namespace quarn
