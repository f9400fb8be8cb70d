#pragma once

#include <string>
#include <vector>

namespace quarn::test {

// One certificate of a made-up chain.
struct TestCertificateSubject {
    std::string commonName;    // left out of the subject when empty
    std::string organization;  // left out of the subject when empty
    std::string notAfter;      // ASN.1 time text, "YYYYMMDDHHMMSSZ"
};

struct TestCertificate {
    std::string der;
    std::string pem;
};

// A chain made now with fresh P-256 keys, leaf first: each certificate is
// signed by the next one's key, the last one by its own.
std::vector<TestCertificate> makeCertificateChain(const std::vector<TestCertificateSubject>& subjects);

}  // namespace quarn::test
