#pragma once

#include "account/KeyringPasskeyAuthenticator.hpp"
#include "account/PasskeyAuthorizer.hpp"
#include "account/PasskeyPrompt.hpp"
#include "account/SecurityKeyAuthenticator.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarn {

class Scheduler;

// One passkey request from start to result: checks the relying party, builds
// the client data, shows the sheet, runs the chosen authenticator off the main
// thread and delivers exactly one result on the main thread. A ceremony is in
// the process-wide set of running ceremonies (which keeps it alive) from just
// before its sheet is shown until its result has been delivered; answers that
// arrive after that (a late authenticator, a second click) change nothing.
class PasskeyCeremony : public std::enable_shared_from_this<PasskeyCeremony> {
public:
    // What every ceremony of one authorizer works with.
    struct Services {
        Scheduler* mainThread = nullptr;
        // The configured relying party: the only one passkeys are made or used
        // for, and the origin of every client data.
        std::string relyingParty;
        std::shared_ptr<KeyringPasskeyAuthenticator> keyring;
        // A security key for one ceremony.
        std::function<std::shared_ptr<SecurityKeyAuthenticator>()> securityKey;
        PasskeyPromptFactory prompt;
    };

    static void registerPasskey(const Services& services, const std::string& relyingParty, const Bytes& challenge,
                                const std::string& userName, const Bytes& userID,
                                PasskeyAuthorizer::RegistrationCompletion completion);
    static void assertPasskey(const Services& services, const Bytes& challenge, const std::string& relyingParty,
                              const std::vector<Bytes>& allowedCredentials,
                              PasskeyAuthorizer::AssertionCompletion completion);

    // How many ceremonies wait for their result (main thread).
    static size_t runningCount();

    ~PasskeyCeremony();

private:
    using Result = std::expected<std::variant<PasskeyRegistration, PasskeyAssertion>, PasskeyError>;
    struct PinExchange;

    PasskeyCeremony(Services services, PasskeyPrompt::Purpose purpose, Bytes clientDataJSON,
                    std::function<void(Result)> completion);

    // Shows the sheet and joins the running set; false when there is no window.
    bool start(PasskeyPrompt::Handlers handlers);
    // Runs work on a thread of its own, then deliver(result) on the main thread.
    void runAuthenticator(std::function<Result()> work);
    void deliver(Result result);
    SecurityKeyAuthenticator::PinRequest pinRequest();
    std::shared_ptr<SecurityKeyAuthenticator> securityKey();

    static PasskeyError wrongRelyingParty();

    Services services_;
    PasskeyPrompt::Purpose purpose_;
    Bytes clientDataJSON_;
    std::function<void(Result)> completion_;  // emptied when the result is delivered
    std::unique_ptr<PasskeyPrompt> prompt_;
    std::shared_ptr<SecurityKeyAuthenticator> securityKey_;
    std::shared_ptr<PinExchange> pin_;
    std::vector<Bytes> offered_;  // the keyring passkeys the sheet lists
    bool working_ = false;
};

}  // namespace quarn
