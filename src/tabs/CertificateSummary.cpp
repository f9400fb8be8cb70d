/*
 * Reduces a chain of DER certificates to a few display values with OpenSSL. The chain reader takes
 * subject and expiry from the first certificate and the issuer text from the second, through two
 * helpers that each parse their bytes anew. Nothing is shared between calls, and results are
 * copied out before the parsed certificate is freed on return.
 */
#include "tabs/CertificateSummary.hpp"

#include "base/I18n.hpp"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace quarn {

namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr parse(std::string_view der) {
    // d2i_X509 advances the pointer it is given, so it gets this local one; it returns null when
    // the bytes do not parse.
    auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    return X509Ptr(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
}

// The text of the last (most specific) entry of `nid` in the name.
std::optional<std::string> nameEntry(X509_NAME* name, int nid) {
    int found = -1;
    // The search resumes after index i and turns negative when no entry is left, so `found` ends
    // on the last match.
    for (int i = X509_NAME_get_index_by_NID(name, nid, -1); i >= 0; i = X509_NAME_get_index_by_NID(name, nid, i))
        found = i;
    if (found < 0) return std::nullopt;
    unsigned char* utf8 = nullptr;
    int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, found)));
    if (length < 0) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
    // OpenSSL allocated this buffer, so it is freed here once the text is copied.
    OPENSSL_free(utf8);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::string CertificateSummary::subjectSummary(std::string_view der) {
    X509Ptr certificate = parse(der);
    if (!certificate) return {};
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    if (!subject) return {};
    // An empty entry counts as absent, so the next kind is tried.
    for (int nid : {NID_commonName, NID_organizationName, NID_organizationalUnitName})
        if (auto text = nameEntry(subject, nid)) return *text;
    return {};
}

std::optional<Date> CertificateSummary::notAfter(std::string_view der) {
    X509Ptr certificate = parse(der);
    if (!certificate) return std::nullopt;
    // Points into `certificate`, which must outlive its use.
    const ASN1_TIME* time = X509_get0_notAfter(certificate.get());
    std::tm tm{};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return std::nullopt;
    using namespace std::chrono;
    // tm counts years from 1900 and months from 0: 125 and 0 give January 2025.
    const year_month_day day{year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                             std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
    // Date counts nanoseconds: years like 9999, which certificates without a
    // real end use, do not fit.
    if (!day.ok() || day.year() < year(1678) || day.year() > year(2261)) return std::nullopt;
    return time_point_cast<Date::duration>(sys_days(day) + hours(tm.tm_hour) + minutes(tm.tm_min) +
                                           seconds(tm.tm_sec));
}

std::optional<CertificateSummary> CertificateSummary::fromChain(std::span<const std::string> derChain) {
    if (derChain.empty()) return std::nullopt;
    CertificateSummary summary;
    summary.subject = subjectSummary(derChain[0]);
    summary.chainLength = static_cast<int>(derChain.size());
    // The issuer is the second certificate's subject; the leaf's own issuer field is not read.
    summary.issuer = derChain.size() < 2 ? tr("Self-signed or unknown") : subjectSummary(derChain[1]);
    summary.expires = notAfter(derChain[0]);
    return summary;
}

}  // namespace quarn
