/*
 * Creates and uses passkeys on a FIDO2 security key through libfido2. makeCredential and
 * getAssertion follow the same path: open the device, fill in the request, make sure the key can
 * verify the user, run the operation in withPin, close the device, then read the result. They
 * block while the key waits for the user, so cancel() works beside them: mutex_ guards cancelled_
 * and the moments when device_ is set, closed or cancelled. cancelled_ is never cleared here, so a
 * cancelled object serves no further request.
 */
#include "platform/fido/Fido2Authenticator.hpp"

#include "account/WebAuthnEncoding.hpp"
#include "base/I18n.hpp"
#include "sync/Crypto.hpp"

#include <fido.h>
#include <fido/es256.h>

#include <openssl/crypto.h>

namespace quarn {

namespace {

std::once_flag initialised;

// Frees a libfido2 object on every return path. The library's free functions take the address of
// the pointer and accept a null object, so a failed allocation needs no special case. An Owned
// must not be copied, or both copies would free the same object.
template <typename T, void (*Free)(T**)>
struct Owned {
    T* ptr;
    ~Owned() { Free(&ptr); }
};

PasskeyError notAvailable() {
    return PasskeyError::failed(tr("No security key was found. Insert your security key and try again."));
}

}  // namespace

Fido2Authenticator::Fido2Authenticator() {
    std::call_once(initialised, [] { fido_init(0); });
}

Fido2Authenticator::~Fido2Authenticator() { close(); }

// Turns a libfido2 status into the error shown to the user. A refusal or a timeout on the key
// counts as cancelled rather than failed. Codes without a text of their own fall back to
// libfido2's description, which is not translated.
PasskeyError Fido2Authenticator::errorFor(int fidoError) {
    switch (fidoError) {
        case FIDO_ERR_NO_CREDENTIALS:
            return PasskeyError::failed(tr("No passkey for Quarn Browser was found on this device."));
        case FIDO_ERR_OPERATION_DENIED:
        case FIDO_ERR_ACTION_TIMEOUT:
        case FIDO_ERR_USER_ACTION_TIMEOUT:
        case FIDO_ERR_KEEPALIVE_CANCEL:
        case FIDO_ERR_TIMEOUT:
            return PasskeyError::cancelled();
        case FIDO_ERR_PIN_INVALID:
        case FIDO_ERR_PIN_AUTH_INVALID:
            return PasskeyError::failed(tr("The PIN of the security key is not correct."));
        case FIDO_ERR_PIN_BLOCKED:
            return PasskeyError::failed(tr("The security key is locked after too many wrong PINs. Reset it to use "
                                           "it again."));
        case FIDO_ERR_PIN_AUTH_BLOCKED:
            return PasskeyError::failed(tr("Too many wrong PINs. Remove the security key, insert it again and try "
                                           "again."));
        case FIDO_ERR_PIN_NOT_SET:
            return PasskeyError::failed(tr("The security key has no PIN. Set a PIN for it and try again."));
        case FIDO_ERR_PIN_REQUIRED:
            return PasskeyError::failed(tr("The security key needs its PIN."));
        case FIDO_ERR_PIN_POLICY_VIOLATION:
            return PasskeyError::failed(tr("The PIN does not meet the security key's rules."));
        default:
            return PasskeyError::failed(fido_strerr(fidoError));
    }
}

std::optional<PasskeyError> Fido2Authenticator::open() {
    fido_dev_info_t* list = fido_dev_info_new(16);
    size_t found = 0;
    std::string path;
    // Up to 16 devices are listed, but only the first is used. Its path is copied because the list
    // that owns it is freed before the device is opened.
    if (list && fido_dev_info_manifest(list, 16, &found) == FIDO_OK && found > 0) {
        path = fido_dev_info_path(fido_dev_info_ptr(list, 0));
    }
    fido_dev_info_free(&list, 16);
    if (path.empty()) return notAvailable();

    fido_dev_t* device = fido_dev_new();
    if (!device) return notAvailable();
    if (const int status = fido_dev_open(device, path.c_str()); status != FIDO_OK) {
        fido_dev_free(&device);
        return errorFor(status);
    }
    // The lock is taken only after the slow opening, so cancel() is not held up by it. A cancel
    // during the opening finds no device_ to interrupt and just sets the flag, which is why the
    // flag is checked here before the device is published.
    std::lock_guard lock(mutex_);
    if (cancelled_) {
        fido_dev_close(device);
        fido_dev_free(&device);
        return PasskeyError::cancelled();
    }
    device_ = device;
    return std::nullopt;
}

void Fido2Authenticator::close() {
    std::lock_guard lock(mutex_);
    if (!device_) return;
    fido_dev_close(device_);
    // fido_dev_free also sets device_ to null, so closing again, as the destructor does, has no
    // effect.
    fido_dev_free(&device_);
}

void Fido2Authenticator::cancel() {
    std::lock_guard lock(mutex_);
    // The flag covers the times when no operation is running on the key, such as while the PIN is
    // being asked for; fido_dev_cancel interrupts one that is.
    cancelled_ = true;
    if (device_) fido_dev_cancel(device_);
}

// Runs the attempt until it succeeds, fails for good or is cancelled. With a PIN set and a first
// wrong entry, the calls are pin(false), attempt, FIDO_ERR_PIN_INVALID, pin(true), attempt. The
// loop has no limit of its own; the key ends it by answering with a blocked status, which is not
// retried. The device must be open.
PasskeyResult<bool> Fido2Authenticator::withPin(const PinRequest& pin, const std::function<int(const char*)>& attempt) {
    bool needsPin = fido_dev_has_pin(device_);
    bool retry = false;
    for (;;) {
        std::optional<std::string> given;
        if (needsPin) {
            // No PIN function, or no PIN given, counts as the user cancelling.
            given = pin ? pin(retry) : std::nullopt;
            if (!given) return std::unexpected(PasskeyError::cancelled());
        }
        const int status = attempt(given ? given->c_str() : nullptr);
        // The PIN is wiped as soon as the attempt is over. OPENSSL_cleanse is used because a plain
        // memset just before destruction may be optimised away.
        if (given) OPENSSL_cleanse(given->data(), given->size());
        {
            // Checked before the status, so a cancelled request reports cancelled even if the key
            // finished or failed with another code. The attempt itself runs without the lock,
            // since cancel() needs it to reach the device.
            std::lock_guard lock(mutex_);
            if (cancelled_) return std::unexpected(PasskeyError::cancelled());
        }
        if (status == FIDO_OK) return true;
        // A key tried without a PIN may still demand one; that is a first question, so retry stays
        // false. FIDO_ERR_PIN_REQUIRED after a PIN was given is an error, which keeps the loop
        // from repeating it.
        if (status == FIDO_ERR_PIN_INVALID || (status == FIDO_ERR_PIN_REQUIRED && !needsPin)) {
            retry = status == FIDO_ERR_PIN_INVALID;
            needsPin = true;
            continue;
        }
        return std::unexpected(errorFor(status));
    }
}

PasskeyResult<PasskeyRegistration> Fido2Authenticator::makeCredential(const std::string& relyingParty,
                                                                      const Bytes& clientDataJSON,
                                                                      const std::string& userName,
                                                                      const Bytes& userHandle, const PinRequest& pin) {
    if (auto error = open()) return std::unexpected(*error);
    const auto hash = crypto::sha256(clientDataJSON);
    Owned<fido_cred_t, fido_cred_free> cred{fido_cred_new()};
    // The key signs over the hash of the client data, not the JSON itself. FIDO_OPT_TRUE for rk
    // asks it to store the passkey, so that it can later be found without a credential ID.
    if (!cred.ptr || fido_cred_set_type(cred.ptr, COSE_ES256) != FIDO_OK ||
        fido_cred_set_clientdata_hash(cred.ptr, hash.data(), hash.size()) != FIDO_OK ||
        fido_cred_set_rp(cred.ptr, relyingParty.c_str(), nullptr) != FIDO_OK ||
        fido_cred_set_user(cred.ptr, userHandle.data(), userHandle.size(), userName.c_str(), nullptr, nullptr) !=
            FIDO_OK ||
        fido_cred_set_rk(cred.ptr, FIDO_OPT_TRUE) != FIDO_OK) {
        close();
        return std::unexpected(PasskeyError::failed(fido_strerr(FIDO_ERR_INTERNAL)));
    }
    // With a PIN the PIN is the verification; otherwise the key's own.
    const bool hasPin = fido_dev_has_pin(device_);
    // With neither a PIN nor built-in verification the key cannot verify the user, so the request
    // ends here, before a touch is asked for, with the advice to set a PIN.
    if (!hasPin && !fido_dev_has_uv(device_)) {
        close();
        return std::unexpected(errorFor(FIDO_ERR_PIN_NOT_SET));
    }
    fido_cred_set_uv(cred.ptr, hasPin ? FIDO_OPT_OMIT : FIDO_OPT_TRUE);

    auto made = withPin(pin, [&](const char* given) { return fido_dev_make_cred(device_, cred.ptr, given); });
    // The credential object holds the whole answer, so the device can be released before the
    // result is read or an error returned.
    close();
    if (!made) return std::unexpected(made.error());

    const char* fmt = fido_cred_fmt(cred.ptr);
    auto attestation = webauthn::attestationObject(
        fmt ? fmt : "", std::span(fido_cred_attstmt_ptr(cred.ptr), fido_cred_attstmt_len(cred.ptr)),
        std::span(fido_cred_authdata_raw_ptr(cred.ptr), fido_cred_authdata_raw_len(cred.ptr)));
    if (!attestation) return std::unexpected(PasskeyError::failed(tr("The security key sent an unreadable answer.")));
    const unsigned char* id = fido_cred_id_ptr(cred.ptr);
    return PasskeyRegistration{Bytes(id, id + fido_cred_id_len(cred.ptr)), clientDataJSON, std::move(*attestation)};
}

PasskeyResult<PasskeyAssertion> Fido2Authenticator::getAssertion(const std::string& relyingParty,
                                                                 const Bytes& clientDataJSON,
                                                                 const std::vector<Bytes>& allowedCredentials,
                                                                 const PinRequest& pin) {
    if (auto error = open()) return std::unexpected(*error);
    const auto hash = crypto::sha256(clientDataJSON);
    Owned<fido_assert_t, fido_assert_free> assertion{fido_assert_new()};
    bool ok = assertion.ptr && fido_assert_set_rp(assertion.ptr, relyingParty.c_str()) == FIDO_OK &&
              fido_assert_set_clientdata_hash(assertion.ptr, hash.data(), hash.size()) == FIDO_OK;
    // With an empty list no credential is named and the key looks among the passkeys it stores for
    // the relying party. Once ok is false the calls are skipped, so a null assertion is never
    // used.
    for (const Bytes& id : allowedCredentials) {
        ok = ok && fido_assert_allow_cred(assertion.ptr, id.data(), id.size()) == FIDO_OK;
    }
    if (!ok) {
        close();
        return std::unexpected(PasskeyError::failed(fido_strerr(FIDO_ERR_INTERNAL)));
    }
    const bool hasPin = fido_dev_has_pin(device_);
    if (!hasPin && !fido_dev_has_uv(device_)) {
        close();
        return std::unexpected(errorFor(FIDO_ERR_PIN_NOT_SET));
    }
    fido_assert_set_uv(assertion.ptr, hasPin ? FIDO_OPT_OMIT : FIDO_OPT_TRUE);

    auto got = withPin(pin, [&](const char* given) { return fido_dev_get_assert(device_, assertion.ptr, given); });
    close();
    if (!got) return std::unexpected(got.error());
    if (fido_assert_count(assertion.ptr) == 0) return std::unexpected(errorFor(FIDO_ERR_NO_CREDENTIALS));

    // The key's first answer: the passkey it holds for the relying party.
    auto authData = webauthn::unwrapByteString(
        std::span(fido_assert_authdata_ptr(assertion.ptr, 0), fido_assert_authdata_len(assertion.ptr, 0)));
    // fido_assert_authdata_ptr gives the data wrapped as a CBOR byte string, hence the unwrapping.
    // makeCredential needs none for its authenticator data because it reads the raw form.
    if (!authData) return std::unexpected(PasskeyError::failed(tr("The security key sent an unreadable answer.")));
    PasskeyAssertion out;
    const unsigned char* id = fido_assert_id_ptr(assertion.ptr, 0);
    out.credentialID.assign(id, id + fido_assert_id_len(assertion.ptr, 0));
    // A key asked about one credential may leave its identifier out.
    if (out.credentialID.empty() && allowedCredentials.size() == 1) out.credentialID = allowedCredentials.front();
    out.clientDataJSON = clientDataJSON;
    out.authenticatorData = std::move(*authData);
    const unsigned char* sig = fido_assert_sig_ptr(assertion.ptr, 0);
    out.signature.assign(sig, sig + fido_assert_sig_len(assertion.ptr, 0));
    // The user handle is optional in an answer; with length 0 the field keeps its default.
    if (const size_t length = fido_assert_user_id_len(assertion.ptr, 0); length > 0) {
        const unsigned char* user = fido_assert_user_id_ptr(assertion.ptr, 0);
        out.userHandle = Bytes(user, user + length);
    }
    return out;
}

}  // namespace quarn
