/*
 * Connects passkey requests to the parts a PasskeyCeremony needs. The constructor fills services_
 * once with the scheduler, the relying party, the keyring and security-key authenticators and the
 * sheet, and both request methods pass that same services_ on with their arguments.
 */
#include "platform/SystemPasskeyAuthorizer.hpp"

#include "account/views/PasskeySheet.hpp"
#include "platform/fido/Fido2Authenticator.hpp"

namespace quarn {

SystemPasskeyAuthorizer::SystemPasskeyAuthorizer(Scheduler& mainThread, std::string relyingParty,
                                                 std::shared_ptr<SecretStore> accountSecrets, Anchor anchor,
                                                 SecurityKeyFactory securityKey)
{
    // Held as a plain pointer, so the scheduler has to outlive its use through services_.
    services_.mainThread = &mainThread;
    services_.relyingParty = std::move(relyingParty);
    services_.keyring = std::make_shared<KeyringPasskeyAuthenticator>(std::move(accountSecrets));
    // What is stored is a factory, and the default one makes a new Fido2Authenticator per call.
    // That matters because a cancelled one stays cancelled.
    services_.securityKey = securityKey ? std::move(securityKey)
                                        : SecurityKeyFactory([] { return std::make_shared<Fido2Authenticator>(); });
    // The anchor is asked each time a prompt is wanted, so the sheet follows the current window.
    // Without a window the result is a null prompt.
    services_.prompt = [anchor = std::move(anchor)](
                           PasskeyPrompt::Purpose purpose,
                           PasskeyPrompt::Handlers handlers) -> std::unique_ptr<PasskeyPrompt> {
        Gtk::Window* window = anchor ? anchor() : nullptr;
        if (!window) return nullptr;
        return std::make_unique<PasskeySheet>(*window, purpose, std::move(handlers));
    };
}

void SystemPasskeyAuthorizer::registerPasskey(const std::string& relyingParty, const Bytes& challenge,
                                              const std::string& userName, const Bytes& userID,
                                              RegistrationCompletion completion) {
    PasskeyCeremony::registerPasskey(services_, relyingParty, challenge, userName, userID, std::move(completion));
}

void SystemPasskeyAuthorizer::assertPasskey(const Bytes& challenge, const std::string& relyingParty,
                                            const std::vector<Bytes>& allowedCredentials,
                                            AssertionCompletion completion) {
    PasskeyCeremony::assertPasskey(services_, challenge, relyingParty, allowedCredentials, std::move(completion));
}

}  // namespace quarn
