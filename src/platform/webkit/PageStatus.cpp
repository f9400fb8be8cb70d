/*
 * Copies what GLib and WebKit report about a failed load or a server certificate into plain values
 * that hold no pointer to the reporting objects. No state is kept between calls, and the summary
 * is built from the chain that certificateChain collects.
 */
#include "platform/webkit/PageStatus.hpp"

namespace quarn {

EngineError PageStatus::engineError(const GError* error, const char* failingURI) {
    EngineError e;
    if (error) {
        e.domain = g_quark_to_string(error->domain);
        e.code = error->code;
        e.message = error->message ? error->message : "";
    }
    if (failingURI) e.failingURL = failingURI;
    return e;
}

std::vector<std::string> PageStatus::certificateChain(GTlsCertificate* leaf) {
    std::vector<std::string> chain;
    // A certificate that names itself as issuer would loop; the chain a server
    // sends is short, so a bound is enough.
    for (GTlsCertificate* certificate = leaf; certificate && chain.size() < 64;
         certificate = g_tls_certificate_get_issuer(certificate)) {
        GByteArray* der = nullptr;
        // g_object_get hands out a new reference to the byte array, hence the unref below. A
        // certificate without DER data still adds an empty string, so each position in the chain
        // keeps matching its issuer link.
        g_object_get(certificate, "certificate", &der, nullptr);
        chain.emplace_back(der ? std::string(reinterpret_cast<const char*>(der->data), der->len) : std::string());
        if (der) g_byte_array_unref(der);
        if (g_tls_certificate_get_issuer(certificate) == certificate) break;
    }
    return chain;
}

std::optional<CertificateSummary> PageStatus::certificateSummary(GTlsCertificate* leaf) {
    if (!leaf) return std::nullopt;
    return CertificateSummary::fromChain(certificateChain(leaf));
}

}  // namespace quarn
