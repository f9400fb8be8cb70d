/*
 * Builds an X.509 chain in memory with OpenSSL, for tests that need certificates with chosen names
 * and expiry. The keys are made first, then each certificate is filled in, signed and written out
 * as both DER and PEM. The keys are dropped on return, so the caller gets certificates but nothing
 * to sign further ones with. A failed check throws instead of returning a partial chain.
 */
#include "support/TestCertificates.hpp"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace quarn::test {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("certificate: ") + what);
}

X509_NAME* makeName(const TestCertificateSubject& subject) {
    X509_NAME* name = X509_NAME_new();
    auto add = [&](const char* field, const std::string& value) {
        if (value.empty()) return;
        // The first -1 lets OpenSSL measure the text up to its null byte; the second appends the
        // entry, so O comes before CN in the name.
        check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0),
              "name");
    };
    add("O", subject.organization);
    add("CN", subject.commonName);
    return name;
}

}  // namespace

std::vector<TestCertificate> makeCertificateChain(const std::vector<TestCertificateSubject>& subjects) {
    std::vector<KeyPtr> keys;
    // A certificate is signed with the key of the one after it, so the keys must exist before the
    // loop below starts.
    for (size_t i = 0; i < subjects.size(); ++i) {
        keys.emplace_back(EVP_EC_gen("P-256"));
        check(keys.back() != nullptr, "key");
    }
    std::vector<TestCertificate> chain;
    for (size_t i = 0; i < subjects.size(); ++i) {
        // With three subjects the issuers are 1, 2 and 2: the leaf is signed by the middle one,
        // and the last signs itself. A single subject gives one self-signed certificate.
        const size_t issuer = i + 1 < subjects.size() ? i + 1 : i;
        CertPtr cert(X509_new());
        // The field counts from zero: 2 means version 3, which the extensions below need.
        check(X509_set_version(cert.get(), 2), "version");
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(i + 1));
        X509_NAME* subject = makeName(subjects[i]);
        X509_NAME* issuerName = makeName(subjects[issuer]);
        X509_set_subject_name(cert.get(), subject);
        X509_set_issuer_name(cert.get(), issuerName);
        // The setters above copied both names, so these are still ours to free.
        X509_NAME_free(subject);
        X509_NAME_free(issuerName);
        // Valid from an hour ago, so a small clock difference does not make it "not yet valid".
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        check(ASN1_TIME_set_string_X509(X509_getm_notAfter(cert.get()), subjects[i].notAfter.c_str()), "notAfter");
        check(X509_set_pubkey(cert.get(), keys[i].get()), "pubkey");
        if (i > 0) {  // issuers are certificate authorities
            X509V3_CTX ctx;
            X509V3_set_ctx_nodb(&ctx);
            X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
            for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                      std::pair{NID_key_usage, "critical,keyCertSign,cRLSign"}}) {
                X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
                check(extension && X509_add_ext(cert.get(), extension, -1), "extension");
                X509_EXTENSION_free(extension);
            }
        }
        // Signing comes last because the signature covers the fields and extensions set above.
        check(X509_sign(cert.get(), keys[issuer].get(), EVP_sha256()) > 0, "sign");

        TestCertificate out;
        unsigned char* der = nullptr;
        // Given a null pointer, i2d_X509 allocates the buffer itself, hence the OPENSSL_free after
        // the copy.
        int length = i2d_X509(cert.get(), &der);
        check(length > 0, "der");
        out.der.assign(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
        OPENSSL_free(der);
        BIO* bio = BIO_new(BIO_s_mem());
        check(PEM_write_bio_X509(bio, cert.get()), "pem");
        char* text = nullptr;
        // text points into the BIO's own memory, so it is copied before BIO_free.
        long textLength = BIO_get_mem_data(bio, &text);
        out.pem.assign(text, static_cast<size_t>(textLength));
        BIO_free(bio);
        chain.push_back(std::move(out));
    }
    return chain;
}

}  // namespace quarn::test
