/*
 * Checks how a chain of DER certificates is boiled down to one summary. Each test builds a chain
 * with makeCertificateChain, keeps just the DER bytes through ders, and passes them to fromChain.
 * The first element supplies subject and expiry, the second the issuer, and the number of elements
 * the chain length.
 */
#include "tabs/CertificateSummary.hpp"

#include "support/TestCertificates.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::makeCertificateChain;

namespace {

std::vector<std::string> ders(const std::vector<quarn::test::TestCertificate>& chain) {
    std::vector<std::string> out;
    for (const auto& c : chain) out.push_back(c.der);
    return out;
}

}  // namespace

TEST(CertificateSummary, OneCertificateChain) {
    auto chain = ders(makeCertificateChain({{"self.example", "Self Org", "20300102030405Z"}}));
    auto summary = CertificateSummary::fromChain(chain);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->subject, "self.example");
    // With no second certificate to name an issuer, a fixed text takes its place.
    EXPECT_EQ(summary->issuer, "Self-signed or unknown");
    EXPECT_EQ(summary->chainLength, 1);
    EXPECT_EQ(summary->expires, parseISO8601("2030-01-02T03:04:05Z"));
}

TEST(CertificateSummary, ThreeCertificateChain) {
    auto chain = ders(makeCertificateChain({
        {"www.example.com", "Example Inc.", "20271231235959Z"},
        {"Example Issuing CA", "Example Trust", "20350101000000Z"},
        {"Example Root", "Example Trust", "20400101000000Z"},
    }));
    auto summary = CertificateSummary::fromChain(chain);
    ASSERT_TRUE(summary);
    // The issuer comes from the next certificate, not from the root at the end, and the expiry is
    // that of the first.
    EXPECT_EQ(*summary, (CertificateSummary{"www.example.com", "Example Issuing CA",
                                            parseISO8601("2027-12-31T23:59:59Z"), 3}));
}

TEST(CertificateSummary, SummariesWithoutCommonNameOrParsableData) {
    auto chain = ders(makeCertificateChain({
        {"", "Only An Org", "99991231235959Z"},  // "no end" date: beyond what a Date holds
        {"", "", "20350101000000Z"},             // empty subject
    }));
    auto summary = CertificateSummary::fromChain(chain);
    ASSERT_TRUE(summary);
    // Without a common name the organisation stands in for it; with neither, as in the second
    // certificate, the name is empty.
    EXPECT_EQ(summary->subject, "Only An Org");
    EXPECT_EQ(summary->issuer, "");
    EXPECT_EQ(summary->expires, std::nullopt);
    EXPECT_EQ(summary->chainLength, 2);

    // Bytes that are no certificate still count in the chain.
    std::vector<std::string> garbage = {"not DER", chain[0]};
    auto broken = CertificateSummary::fromChain(garbage);
    ASSERT_TRUE(broken);
    // The unreadable first element yields no subject or expiry, yet the readable second one still
    // names the issuer.
    EXPECT_EQ(*broken, (CertificateSummary{"", "Only An Org", std::nullopt, 2}));

    EXPECT_EQ(CertificateSummary::fromChain({}), std::nullopt);
}

TEST(CertificateSummary, UnicodeSubjectNames) {
    auto chain = ders(makeCertificateChain({{"m\xC3\xBCnchen.example", "", "20300101000000Z"}}));
    EXPECT_EQ(CertificateSummary::subjectSummary(chain[0]), "m\xC3\xBCnchen.example");
}
