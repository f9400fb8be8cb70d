/*
 * Runs one passkey registration or assertion: it shows the sheet, lets the user choose the keyring
 * or a security key, and reports one result on the main thread. The static entry points build the
 * client data and the sheet's handlers, and start() registers the ceremony and opens the sheet. A
 * choice runs the blocking authenticator on a worker thread, which posts its result back to
 * deliver(). Ceremony state belongs to the main thread; only the PIN exchange is shared with a
 * worker, under its mutex. completion_ doubles as the sign that a ceremony is still open.
 */
#include "account/PasskeyCeremony.hpp"

#include "account/WebAuthnEncoding.hpp"
#include "base/Scheduler.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace quarn {

namespace {

// Main thread only.
std::set<std::shared_ptr<PasskeyCeremony>>& running() {
    // These are the owning pointers of ceremonies in progress. Handlers and workers hold weak
    // ones, so a ceremony taken out of the set can go away while they still exist.
    static std::set<std::shared_ptr<PasskeyCeremony>> ceremonies;
    return ceremonies;
}

}  // namespace

// Hands a PIN from the sheet (main thread) to the security key's worker.
struct PasskeyCeremony::PinExchange {
    // Guards all the fields below, which the main thread and the worker both touch.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> pin;
    bool answered = false;
    bool ended = false;  // the ceremony delivered: no PIN will come
};

PasskeyCeremony::PasskeyCeremony(Services services, PasskeyPrompt::Purpose purpose, Bytes clientDataJSON,
                                 std::function<void(Result)> completion)
    : services_(std::move(services)),
      purpose_(purpose),
      clientDataJSON_(std::move(clientDataJSON)),
      completion_(std::move(completion)),
      pin_(std::make_shared<PinExchange>()) {}

PasskeyCeremony::~PasskeyCeremony() = default;

size_t PasskeyCeremony::runningCount() { return running().size(); }

PasskeyError PasskeyCeremony::wrongRelyingParty() {
    // The backend names the relying party, but only the configured one may be
    // signed for: anything else would let a backend have this computer's (or
    // a security key's) passkeys sign for another site.
    return PasskeyError::unreadableAnswer();
}

void PasskeyCeremony::registerPasskey(const Services& services, const std::string& relyingParty,
                                      const Bytes& challenge, const std::string& userName, const Bytes& userID,
                                      PasskeyAuthorizer::RegistrationCompletion completion) {
    // Result can carry either kind of record. The workers of a registration return only a
    // PasskeyRegistration, so std::get finds the right one; the assertion path mirrors this.
    auto finish = [completion = std::move(completion)](Result result) {
        if (result) completion(std::get<PasskeyRegistration>(std::move(*result)));
        else completion(std::unexpected(result.error()));
    };
    if (relyingParty != services.relyingParty) {
        // Posted rather than called directly, so the completion does not run before this function
        // has returned.
        services.mainThread->post([finish] { finish(std::unexpected(wrongRelyingParty())); });
        return;
    }
    const std::string rp = services.relyingParty;
    std::shared_ptr<PasskeyCeremony> ceremony(new PasskeyCeremony(
        services, PasskeyPrompt::Purpose::registration, webauthn::clientData(webauthn::kCreate, challenge, rp),
        finish));
    // The ceremony owns the sheet, so a strong pointer inside handlers that the sheet keeps would
    // form a cycle.
    std::weak_ptr<PasskeyCeremony> weak = ceremony;

    PasskeyPrompt::Handlers handlers;
    handlers.saveOnThisComputer = [weak, rp, userName, userID] {
        auto self = weak.lock();
        // Ignores a click that comes after the ceremony ended or while an authenticator is at
        // work. working_ is not reset after a run, so one ceremony starts at most one
        // authenticator.
        if (!self || !self->completion_ || self->working_) return;
        self->prompt_->showWorking(false);
        // The worker gets its own copies and a shared keyring rather than the ceremony, because it
        // may still be running after a cancellation has released the ceremony.
        self->runAuthenticator([keyring = self->services_.keyring, data = self->clientDataJSON_, rp, userName,
                                userID]() -> Result {
            auto made = keyring->makeCredential(rp, data, userName, userID);
            if (!made) return std::unexpected(made.error());
            return std::move(*made);
        });
    };
    handlers.useSecurityKey = [weak, rp, userName, userID] {
        auto self = weak.lock();
        if (!self || !self->completion_ || self->working_) return;
        auto key = self->securityKey();
        if (!key) return self->deliver(std::unexpected(PasskeyError::notAvailable()));
        self->prompt_->showWorking(true);
        self->runAuthenticator([key, pin = self->pinRequest(), data = self->clientDataJSON_, rp,
                                userName, userID]() -> Result {
            auto made = key->makeCredential(rp, data, userName, userID, pin);
            if (!made) return std::unexpected(made.error());
            return std::move(*made);
        });
    };
    if (!ceremony->start(std::move(handlers))) {
        // start() has already dropped the ceremony's completion, so this post is the only answer
        // the caller gets.
        services.mainThread->post([finish] { finish(std::unexpected(PasskeyError::notAvailable())); });
    }
}

void PasskeyCeremony::assertPasskey(const Services& services, const Bytes& challenge, const std::string& relyingParty,
                                    const std::vector<Bytes>& allowedCredentials,
                                    PasskeyAuthorizer::AssertionCompletion completion) {
    auto finish = [completion = std::move(completion)](Result result) {
        if (result) completion(std::get<PasskeyAssertion>(std::move(*result)));
        else completion(std::unexpected(result.error()));
    };
    if (relyingParty != services.relyingParty) {
        services.mainThread->post([finish] { finish(std::unexpected(wrongRelyingParty())); });
        return;
    }
    const std::string rp = services.relyingParty;
    std::shared_ptr<PasskeyCeremony> ceremony(new PasskeyCeremony(
        services, PasskeyPrompt::Purpose::assertion, webauthn::clientData(webauthn::kGet, challenge, rp), finish));
    std::weak_ptr<PasskeyCeremony> weak = ceremony;

    PasskeyPrompt::Handlers handlers;
    handlers.usePasskey = [weak, rp](const Bytes& credentialID) {
        auto self = weak.lock();
        // Until the keyring list has arrived offered_ is empty, so the search below refuses every
        // identifier.
        if (!self || !self->completion_ || self->working_) return;
        // Only a passkey the sheet was given to offer.
        if (std::find(self->offered_.begin(), self->offered_.end(), credentialID) == self->offered_.end()) return;
        self->prompt_->showWorking(false);
        self->runAuthenticator(
            [keyring = self->services_.keyring, data = self->clientDataJSON_, rp, credentialID]() -> Result {
                auto signed_ = keyring->getAssertion(rp, data, credentialID);
                if (!signed_) return std::unexpected(signed_.error());
                return std::move(*signed_);
            });
    };
    handlers.useSecurityKey = [weak, rp, allowedCredentials] {
        auto self = weak.lock();
        if (!self || !self->completion_ || self->working_) return;
        auto key = self->securityKey();
        if (!key) return self->deliver(std::unexpected(PasskeyError::notAvailable()));
        self->prompt_->showWorking(true);
        // The key gets the allowed list itself, since the filter further down covers only the
        // keyring's passkeys.
        self->runAuthenticator([key, pin = self->pinRequest(), data = self->clientDataJSON_, rp,
                                allowedCredentials]() -> Result {
            auto signed_ = key->getAssertion(rp, data, allowedCredentials, pin);
            if (!signed_) return std::unexpected(signed_.error());
            return std::move(*signed_);
        });
    };
    if (!ceremony->start(std::move(handlers))) {
        services.mainThread->post([finish] { finish(std::unexpected(PasskeyError::notAvailable())); });
        return;
    }

    // The keyring's passkeys of the relying party, read off the main thread;
    // re-authentication offers only the allowed ones.
    Scheduler* main = services.mainThread;
    // Reading the keyring may wait for it to be unlocked. The sheet is already open by then, so
    // the user can cancel or turn to a security key meanwhile.
    std::thread([weak, main, keyring = services.keyring, rp, allowedCredentials] {
        auto passkeys = keyring->passkeys(rp);
        if (!allowedCredentials.empty()) {
            // With A and B in the keyring and B and C allowed, only B is offered. An empty allowed
            // list means no restriction and skips this step.
            std::erase_if(passkeys, [&](const KeyringPasskeyAuthenticator::Passkey& passkey) {
                return std::find(allowedCredentials.begin(), allowedCredentials.end(), passkey.credentialID) ==
                       allowedCredentials.end();
            });
        }
        main->post([weak, passkeys = std::move(passkeys)] {
            auto self = weak.lock();
            if (!self || !self->completion_) return;
            // The list of permitted choices is filled before the sheet shows them, so a choice
            // made at once passes the check in usePasskey.
            self->offered_.clear();
            for (const auto& passkey : passkeys) self->offered_.push_back(passkey.credentialID);
            self->prompt_->showPasskeys(passkeys);
        });
    }).detach();
}

bool PasskeyCeremony::start(PasskeyPrompt::Handlers handlers) {
    std::weak_ptr<PasskeyCeremony> weak = shared_from_this();
    // Cancelling takes the same way out as a finished authenticator, so whichever comes first
    // decides the result and the other is ignored.
    handlers.cancel = [weak] {
        if (auto self = weak.lock()) self->deliver(std::unexpected(PasskeyError::cancelled()));
    };
    handlers.pinEntered = [weak](const std::string& pin) {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->pin_->mutex);
        self->pin_->pin = pin;
        self->pin_->answered = true;
        self->pin_->changed.notify_all();
        if (self->completion_) self->prompt_->showWorking(true);
    };
    // From here on the set keeps the ceremony alive; the pointer in the calling function ends with
    // that call.
    running().insert(shared_from_this());
    prompt_ = services_.prompt ? services_.prompt(purpose_, std::move(handlers)) : nullptr;
    if (!prompt_) {
        running().erase(shared_from_this());
        // Without a sheet the registration is undone and nothing is delivered from here; the
        // caller sees false and posts the error itself.
        completion_ = nullptr;
        return false;
    }
    return true;
}

std::shared_ptr<SecurityKeyAuthenticator> PasskeyCeremony::securityKey() {
    // Made on first use and kept, so that deliver() can cancel the very object the worker is
    // using.
    if (!securityKey_ && services_.securityKey) securityKey_ = services_.securityKey();
    return securityKey_;
}

SecurityKeyAuthenticator::PinRequest PasskeyCeremony::pinRequest() {
    std::weak_ptr<PasskeyCeremony> weak = shared_from_this();
    // The returned function runs on the worker and blocks there until a PIN or the end of the
    // ceremony arrives. It shares ownership of the exchange, so the mutex it waits on outlives the
    // ceremony.
    return [weak, exchange = pin_, main = services_.mainThread](bool retry) -> std::optional<std::string> {
        {
            std::lock_guard lock(exchange->mutex);
            if (exchange->ended) return std::nullopt;
            // Clearing must come before the post. Otherwise a retry could take the rejected PIN
            // for the new answer, or wipe an answer that came in quickly.
            exchange->answered = false;
            exchange->pin.reset();
        }
        main->post([weak, retry] {
            auto self = weak.lock();
            if (self && self->completion_) self->prompt_->askForPin(retry);
        });
        std::unique_lock lock(exchange->mutex);
        // The condition is tested before sleeping as well, so an answer given between the post and
        // this line is not missed.
        exchange->changed.wait(lock, [&] { return exchange->answered || exchange->ended; });
        // The end of the ceremony wins even if a PIN was entered just before it.
        if (exchange->ended) return std::nullopt;
        auto pin = std::move(exchange->pin);
        // A moved-from optional still counts as holding a value, so it is reset to leave no PIN in
        // the exchange.
        exchange->pin.reset();
        return pin;
    };
}

void PasskeyCeremony::runAuthenticator(std::function<Result()> work) {
    if (!work) return;
    working_ = true;
    std::weak_ptr<PasskeyCeremony> weak = shared_from_this();
    std::thread([weak, main = services_.mainThread, work = std::move(work)] {
        // Shared so that the posted closure stays copyable and can still move the result out. If
        // the ceremony is gone by then, the result is dropped.
        auto result = std::make_shared<Result>(work());
        main->post([weak, result] {
            if (auto self = weak.lock()) self->deliver(std::move(*result));
        });
    }).detach();
}

void PasskeyCeremony::deliver(Result result) {
    if (!completion_) return;  // delivered already
    // The set may hold the last owning pointer; this one keeps the object alive past the erase
    // below.
    auto self = shared_from_this();
    auto completion = std::move(completion_);
    // Set before the sheet is closed and the completion is called, so a nested call of deliver()
    // returns at once. The explicit null is needed because a moved-from std::function has no
    // guaranteed state.
    completion_ = nullptr;
    {
        std::lock_guard lock(pin_->mutex);
        // Wakes a worker that waits for a PIN; without this its thread would wait for good after a
        // cancellation.
        pin_->ended = true;
        pin_->changed.notify_all();
    }
    // After a success the key has finished its work; after a failure or a cancellation it may
    // still be waiting for a touch.
    if (securityKey_ && !result) securityKey_->cancel();
    if (prompt_) {
        prompt_->close();
        // This may run inside one of the sheet's own handlers: the sheet goes
        // on a later turn of the main loop.
        services_.mainThread->post([prompt = std::shared_ptr<PasskeyPrompt>(std::move(prompt_))] {});
    }
    running().erase(self);
    // Comes last, when the ceremony is out of the set, so a completion that starts another
    // ceremony does not find this one still counted.
    completion(std::move(result));
}

}  // namespace quarn
