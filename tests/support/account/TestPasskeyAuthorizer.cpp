#include "support/account/TestPasskeyAuthorizer.hpp"

#include "base/Scheduler.hpp"

namespace quarn::test {

namespace {

// A sheet whose user answers on the next turn of the main loop, as a click would.
class AnsweringPrompt final : public PasskeyPrompt {
public:
    AnsweringPrompt(Scheduler& mainThread, Purpose purpose, Handlers handlers, TestPasskeyAuthorizer::User user)
        : main_(mainThread), handlers_(std::move(handlers)), user_(user) {
        if (purpose != Purpose::registration) return;  // answered once the list is shown
        if (user_ == TestPasskeyAuthorizer::User::cancels) {
            main_.post([cancel = handlers_.cancel] { cancel(); });
        } else {
            main_.post([save = handlers_.saveOnThisComputer] { save(); });
        }
    }

    // The list comes from a thread of the ceremony's: answering only after it
    // came means that thread is done with the main loop when the test ends.
    void showPasskeys(const std::vector<KeyringPasskeyAuthenticator::Passkey>& passkeys) override {
        if (user_ == TestPasskeyAuthorizer::User::cancels || passkeys.empty()) {
            // Nothing to choose: the user closes the sheet.
            main_.post([cancel = handlers_.cancel] { cancel(); });
            return;
        }
        main_.post([use = handlers_.usePasskey, id = passkeys.front().credentialID] { use(id); });
    }
    void showWorking(bool) override {}
    void askForPin(bool) override {}
    void close() override {}

private:
    Scheduler& main_;
    Handlers handlers_;
    TestPasskeyAuthorizer::User user_;
};

}  // namespace

TestPasskeyAuthorizer::TestPasskeyAuthorizer(Scheduler& mainThread, std::string relyingParty,
                                             std::shared_ptr<SecretStore> passkeys) {
    services_.mainThread = &mainThread;
    services_.relyingParty = std::move(relyingParty);
    services_.keyring = std::make_shared<KeyringPasskeyAuthenticator>(std::move(passkeys));
    services_.prompt = [this, main = &mainThread](PasskeyPrompt::Purpose purpose,
                                                  PasskeyPrompt::Handlers handlers) -> std::unique_ptr<PasskeyPrompt> {
        if (user == User::noWindow) return nullptr;
        ++sheetsShown;
        return std::make_unique<AnsweringPrompt>(*main, purpose, std::move(handlers), user);
    };
}

void TestPasskeyAuthorizer::registerPasskey(const std::string& relyingParty, const Bytes& challenge,
                                            const std::string& userName, const Bytes& userID,
                                            RegistrationCompletion completion) {
    requests.push_back({true, relyingParty, challenge, userName, userID, {}});
    if (onRequest) onRequest();
    PasskeyCeremony::registerPasskey(services_, relyingParty, challenge, userName, userID, std::move(completion));
}

void TestPasskeyAuthorizer::assertPasskey(const Bytes& challenge, const std::string& relyingParty,
                                          const std::vector<Bytes>& allowedCredentials,
                                          AssertionCompletion completion) {
    requests.push_back({false, relyingParty, challenge, {}, {}, allowedCredentials});
    if (onRequest) onRequest();
    PasskeyCeremony::assertPasskey(services_, challenge, relyingParty, allowedCredentials, std::move(completion));
}

}  // namespace quarn::test
