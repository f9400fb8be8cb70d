/*
 * Pins what SyncCrypto derives and seals to fixed values, then checks which inputs its opening and
 * parsing calls accept. Fixed keys feed the golden values; many tests draw random keys, seal or
 * wrap with them and open the result with one input changed at a time. Refused boxes come back as
 * a value, malformed for text that cannot be a box and wrongKey for one that does not open,
 * whereas a failing random source throws CryptoError. The last group swaps OpenSSL's process-wide
 * random method and captures the standard streams, so both must be restored before another test
 * runs.
 */
#include "sync/SyncCrypto.hpp"

#include "sync/Crypto.hpp"
#include "sync/CryptoError.hpp"
#include "sync/SyncLabels.hpp"

#include "support/sync/SecretPrinters.hpp"
#include "sync/PublishedVectors.hpp"

#include <gtest/gtest.h>

// The test replaces OpenSSL's random method, an interface 3.0 keeps but deprecates.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>

#include <algorithm>
#include <regex>
#include <set>

namespace quarn {
namespace {

using test::vectors::ascii;
using test::vectors::hex;

// The fixed account key of the golden values: bytes 0x00 to 0x1f.
SecretKey fixedAccountKey() {
    // The array starts uninitialised; the loop fills all 32 elements before SecretKey reads them.
    std::array<uint8_t, 32> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    return SecretKey(bytes);
}

// The fixed recovery secret of the golden values: bytes 0x40 to 0x5f.
SecretKey fixedRecoverySecret() {
    // No byte value here occurs in the fixed account key, so a mix-up of the two secrets changes
    // the results. The largest value is 0x40 + 31 = 0x5f, which the cast to uint8_t keeps whole.
    std::array<uint8_t, 32> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x40 + i);
    return SecretKey(bytes);
}

// Copies a range element by element, so that a key's bytes() compare as the same type as the Bytes
// from hex().
template <typename Container>
Bytes bytesOf(const Container& c) {
    return Bytes(c.begin(), c.end());
}

// Gives nullopt when the unwrapping succeeds. An unexpected success then fails the comparison with
// a Failure, and error() is never read from a result that holds a key.
std::optional<SyncCrypto::Failure> unwrapFailure(std::string_view text, std::string_view associated,
                                                 const SecretKey& secret) {
    auto result = SyncCrypto::unwrapAccountKey(text, associated, secret);
    return result ? std::nullopt : std::optional(result.error());
}

// --- Labels and golden values ----------------------------------------------------------------

TEST(SyncCryptoLabels, HaveTheirFrozenTextsAndForm) {
    // The expected texts are spelled out again instead of being taken from the constants, so an
    // edit to a constant alone fails here.
    struct Label {
        std::string_view text, expected;
    } labels[] = {
        {sync_labels::kProof, "qrn.sync.v1.proof"},
        {sync_labels::kRecoveryKeyEncryption, "qrn.sync.v1.recovery-kek"},
        {sync_labels::kRecordIdentifier, "qrn.sync.v1.record-id"},
        {sync_labels::kApproval, "qrn.sync.v1.approval|"},
        {sync_labels::kRecordEncryptionPrefix, "qrn.sync.v1.record/"},
        {sync_labels::kHandoverEnvelope, "qrn.sync.v1.handover|"},
        {sync_labels::kRecoveryAuthenticator, "qrn.identity.v1.recovery-auth"},
    };
    // Equal texts collapse into one entry, so a set as large as the table proves the labels
    // distinct. With two equal labels, deriveKey would return one and the same key for two
    // purposes.
    std::set<std::string_view> distinct;
    for (const auto& label : labels) {
        EXPECT_EQ(label.text, label.expected);
        distinct.insert(label.text);
    }
    EXPECT_EQ(distinct.size(), std::size(labels));
    // What follows these labels is appended directly, as in the label, user and device of
    // envelopeInfo below; the trailing separator is what keeps the first part apart from the
    // label.
    EXPECT_TRUE(sync_labels::kApproval.ends_with('|'));
    EXPECT_TRUE(sync_labels::kHandoverEnvelope.ends_with('|'));
    EXPECT_TRUE(sync_labels::kRecordEncryptionPrefix.ends_with('/'));
}

// Computed independently from the algorithms and the labels above; any label
// change breaks them.
TEST(SyncCryptoLabels, GoldenValuesOfFixedInputs) {
    SecretKey accountKey = fixedAccountKey();
    EXPECT_EQ(SyncCrypto::keyProof(accountKey), "MjP+VB53OFtDtm2NR5a2NNufTog796GYjuQTNjxXAx4=");
    EXPECT_EQ(SyncCrypto::keyCheck(accountKey), "7929af0298774b288df588eebf761e2222ec24807538648ab2c6a071b175a26d");
    EXPECT_EQ(SyncCrypto::recordIdentifier("https://example.com/", "history", accountKey), "FRQ7p8_HUmBc5mFX07ACfmAa");

    // A code is six digits with a space after the third, padded with zeros on the left: the number
    // 5080 is shown as 005 080 and 168 as 000 168. Without the padding the last three entries
    // would come out shorter.
    const std::pair<std::string_view, std::string_view> codes[] = {
        {"", "233 047"},
        {"AAAA", "992 746"},
        {"ZGV2aWNlLXB1YmxpYy1rZXk=", "294 932"},
        {"device-25", "017 579"},   // below 100,000
        {"device-146", "005 080"},  // below 10,000
        {"device-480", "000 168"},  // below 1,000
    };
    for (auto [text, code] : codes) EXPECT_EQ(SyncCrypto::approvalCode(text), code) << text;

    EXPECT_EQ(SyncCrypto::envelopeInfo("user-1", "device-A"), ascii("qrn.sync.v1.handover|user-1|device-A"));
    EXPECT_EQ(bytesOf(SyncCrypto::deriveKey(fixedRecoverySecret(), sync_labels::kRecoveryAuthenticator).bytes()),
              hex("ae0d3484bd572ce0a6ad9d2189c4a938419c7a70289b4000acc1ce0cddf1f06d"));

    // Sealed elsewhere with fixed nonces: they open only under the same labels.
    auto unwrapped = SyncCrypto::unwrapAccountKey(
        "oKGio6Slpqeoqaqrfoi8cxbAi3Om0nWK9JJif9a955ds7xS5tUqFoB3fUBWHkx19oFaiQNp7UP/ITHrL", "user-42",
        fixedRecoverySecret());
    // ASSERT leaves the test at once; with EXPECT the next line would go on to dereference an
    // empty result. The same holds for the record below, whose identifier is the one pinned above
    // for its URL and collection.
    ASSERT_TRUE(unwrapped.has_value());
    EXPECT_TRUE(*unwrapped == accountKey);
    auto record = SyncCrypto::openRecord(
        accountKey, "history", "FRQ7p8_HUmBc5mFX07ACfmAa", 1,
        "sLGys7S1tre4ubq7fMlZg6CQ67xbe+k2lie6dFQ4v/KixUt85FyEgOpA+Eic2zXumlQRHD1K1k3FFe/yZyITdGG8vzVd7XjY+Vt1v7LEGhT1gg4=");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, R"({"k":"https://example.com/","m":1700000000000,"v":"{}"})");
}

TEST(SyncCryptoLabels, OutputsKeepTheirShapes) {
    // regex_match has to consume the whole string, so these patterns fix the lengths as well as
    // the characters: 64 hex digits, 24 characters of the URL-safe alphabet, and seven for a code
    // with its space.
    const std::regex keyCheck("[0-9a-f]{64}"), identifier("[A-Za-z0-9_-]{24}"), code("[0-9]{3} [0-9]{3}");
    for (int round = 0; round < 20; ++round) {
        SecretKey key = SecretKey::random();
        EXPECT_TRUE(std::regex_match(SyncCrypto::keyCheck(key), keyCheck));
        // Padded base64 turns each started group of three bytes into four characters: 32 bytes
        // make 11 groups, hence 44.
        EXPECT_EQ(SyncCrypto::keyProof(key).size(), 44u);
        EXPECT_TRUE(std::regex_match(SyncCrypto::recordIdentifier(std::to_string(round), "tabs", key), identifier));
        EXPECT_TRUE(std::regex_match(SyncCrypto::approvalCode(base64::encode(key.bytes())), code));
    }
}

// --- Record identifiers, associated data and sealed records -------------------------------------

TEST(SyncCryptoRecords, IdentifierSeparatesCollectionFromKey) {
    SecretKey accountKey = fixedAccountKey();
    auto id = [&](std::string_view key, std::string_view collection) {
        return SyncCrypto::recordIdentifier(key, collection, accountKey);
    };
    EXPECT_EQ(id("c", "ab"), id("c", "ab"));
    // Plain joining of collection and key would give abc both times, from ab + c and from a + bc.
    // Different results show that the boundary between the two takes part in the identifier.
    EXPECT_NE(id("c", "ab"), id("bc", "a"));
    EXPECT_NE(id("history", "bookmarks"), id("bookmarks", "history"));
    // The account key takes part too: the same key and collection give another identifier under a
    // random one.
    EXPECT_NE(id("k", "history"), SyncCrypto::recordIdentifier("k", "history", SecretKey::random()));
}

TEST(SyncCryptoRecords, AssociatedDataJoinsCollectionIdentifierAndVersion) {
    // The version enters as decimal text without padding, and no bar follows it. Sealing and
    // opening have to build exactly these bytes, or the record does not open.
    EXPECT_EQ(SyncCrypto::recordAAD("history", "abc_-", 1), ascii("history|abc_-|1"));
    EXPECT_EQ(SyncCrypto::recordAAD("tabs", "x", 12), ascii("tabs|x|12"));
}

TEST(SyncCryptoRecords, SealedRecordOpensOnlyUnderItsOwnCollectionIdentifierVersionAndKey) {
    SecretKey accountKey = SecretKey::random();
    // In a raw string the backslashes stay as typed, so the escapes reach sealRecord as separate
    // characters. The text has to come back byte for byte, not as reformatted JSON.
    const std::string clear = R"({"k":"a\"b","m":1,"v":"{\"t\":\"line\nbreak \u00e9\"}"})";
    std::string payload = SyncCrypto::sealRecord(accountKey, "history", "id1", 1, clear);
    // The box is a 12-byte nonce, a ciphertext as long as the clear text and a 16-byte tag.
    EXPECT_EQ(base64::decode(payload)->size(), 12 + clear.size() + 16);
    EXPECT_NE(payload, SyncCrypto::sealRecord(accountKey, "history", "id1", 1, clear));  // fresh nonce

    auto opened = SyncCrypto::openRecord(accountKey, "history", "id1", 1, payload);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, clear);

    auto failure = [&](const SecretKey& key, std::string_view collection, std::string_view id, int64_t version,
                       std::string_view text) {
        auto result = SyncCrypto::openRecord(key, collection, id, version, text);
        return result ? std::nullopt : std::optional(result.error());
    };
    using F = SyncCrypto::Failure;
    // One input differs per line: collection, identifier, version, then key. All four give
    // wrongKey, so the error does not tell which of them was off.
    EXPECT_EQ(failure(accountKey, "bookmarks", "id1", 1, payload), F::wrongKey);
    EXPECT_EQ(failure(accountKey, "history", "id2", 1, payload), F::wrongKey);
    EXPECT_EQ(failure(accountKey, "history", "id1", 2, payload), F::wrongKey);
    EXPECT_EQ(failure(SecretKey::random(), "history", "id1", 1, payload), F::wrongKey);
    // Decoding is strict: one line break after an otherwise good payload is enough to make it
    // malformed.
    EXPECT_EQ(failure(accountKey, "history", "id1", 1, payload + "\n"), F::malformed);
    EXPECT_EQ(failure(accountKey, "history", "id1", 1, "not base64!"), F::malformed);
    // Nonce and tag alone take 12 + 16 = 28 bytes, so 27 are one short of the smallest box, the
    // one around an empty text.
    EXPECT_EQ(failure(accountKey, "history", "id1", 1, base64::encode(Bytes(27, 0))), F::malformed);

    // A record sealed under version 2 opens when its version says 2: the key
    // itself does not depend on the version.
    std::string second = SyncCrypto::sealRecord(accountKey, "history", "id1", 2, clear);
    EXPECT_EQ(SyncCrypto::openRecord(accountKey, "history", "id1", 2, second).value_or(""), clear);
    EXPECT_EQ(failure(accountKey, "history", "id1", 1, second), F::wrongKey);

    // An empty record is valid, so a failure has to map to something other than the empty text;
    // with "" as the fallback, a record that did not open would pass.
    EXPECT_EQ(SyncCrypto::openRecord(accountKey, "tabs", "e", 1, SyncCrypto::sealRecord(accountKey, "tabs", "e", 1, ""))
                  .value_or("x"),
              "");
}

// --- Wrapped account key ----------------------------------------------------------------------

TEST(SyncCryptoWrap, WrapsFreshlyAndUnwrapsOnlyWithTheSameSecretAndText) {
    SecretKey accountKey = SecretKey::random();
    SecretKey secret = SecretKey::random();
    std::string first = SyncCrypto::wrapAccountKey(accountKey, "user-1", secret);
    std::string second = SyncCrypto::wrapAccountKey(accountKey, "user-1", secret);
    // Nonce, key and tag are 12 + 32 + 16 = 60 bytes, or 20 full groups of three, which gives 80
    // characters with no padding sign.
    EXPECT_EQ(first.size(), 80u);
    EXPECT_NE(first, second);
    for (const auto& text : {first, second}) {
        auto unwrapped = SyncCrypto::unwrapAccountKey(text, "user-1", secret);
        ASSERT_TRUE(unwrapped.has_value());
        EXPECT_TRUE(*unwrapped == accountKey);
    }

    using F = SyncCrypto::Failure;
    // The user id is associated data: another one, or an empty one, keeps the box from opening
    // even though the secret is right.
    EXPECT_EQ(unwrapFailure(first, "user-2", secret), F::wrongKey);
    EXPECT_EQ(unwrapFailure(first, "", secret), F::wrongKey);
    EXPECT_EQ(unwrapFailure(first, "user-1", SecretKey::random()), F::wrongKey);
    Bytes box = *base64::decode(first);
    // First and last byte of each part of the box: 0 and 11 of the nonce, 12 and 43 of the
    // encrypted key, 44 and 59 of the tag. A change in any part has to give wrongKey, not a
    // damaged key.
    for (size_t at : {size_t{0}, size_t{11}, size_t{12}, size_t{43}, size_t{44}, size_t{59}}) {
        Bytes altered = box;
        altered[at] ^= 0x04;
        EXPECT_EQ(unwrapFailure(base64::encode(altered), "user-1", secret), F::wrongKey) << "byte " << at;
    }

    // Each text breaks the form in its own way. The base64url case keeps 80 characters but starts
    // with two that standard base64 lacks, and the unpadded one has 79, no multiple of four. The
    // last two decode well but hold fewer than the 28 bytes of nonce and tag.
    struct Malformed {
        std::string name, text;
    } malformed[] = {
        {"line break inside", first.substr(0, 40) + "\n" + first.substr(40)},
        {"line break after", first + "\n"},
        {"space", " " + first},
        {"base64url", "-_" + first.substr(2)},
        {"not padded", first.substr(0, 79)},
        {"empty", ""},
        {"27 bytes", base64::encode(Bytes(box.begin(), box.begin() + 27))},
        {"12 bytes", base64::encode(Bytes(box.begin(), box.begin() + 12))},
    };
    for (const auto& m : malformed) EXPECT_EQ(unwrapFailure(m.text, "user-1", secret), F::malformed) << m.name;
}

TEST(SyncCryptoWrap, ABoxThatOpensToAnythingButThirtyTwoBytesIsTheWrongKey) {
    SecretKey secret = SecretKey::random();
    // The box is built by hand under the derived key, because wrapAccountKey takes a SecretKey and
    // so cannot make a box around 0, 31 or 33 bytes. It authenticates; only the length of its
    // content is wrong.
    SecretKey keyEncryptionKey = SyncCrypto::deriveKey(secret, sync_labels::kRecoveryKeyEncryption);
    for (size_t size : {size_t{0}, size_t{31}, size_t{33}}) {
        crypto::Nonce nonce{};
        Bytes box(nonce.begin(), nonce.end());
        Bytes sealed = crypto::chachaSeal(keyEncryptionKey, nonce, ascii("user-1"), Bytes(size, 0x5a));
        // The nonce goes in front of the sealed bytes, which makes boxes of 28, 59 and 61 bytes.
        // All pass the minimum of 28, so the length has to be checked after opening.
        box.insert(box.end(), sealed.begin(), sealed.end());
        EXPECT_EQ(unwrapFailure(base64::encode(box), "user-1", secret), SyncCrypto::Failure::wrongKey) << size;
    }
}

// --- Recovery kits ----------------------------------------------------------------------------

TEST(SyncCryptoRecovery, NewKitKeepsTheUserIDAndDrawsAFreshSecret) {
    auto a = SyncCrypto::newRecoveryKit("user-\xC3\xA9");
    auto b = SyncCrypto::newRecoveryKit("user-\xC3\xA9");
    EXPECT_EQ(a.userID, "user-\xC3\xA9");
    EXPECT_FALSE(a.secret == b.secret);
    EXPECT_NE(a, b);
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_EQ(a, (SyncCrypto::RecoveryKit{a.userID, a.secret}));
}

TEST(SyncCryptoRecovery, TextIsPrefixAndGroupsOfFour) {
    // Lengths 2 and 7 give 56 and 64 characters, which end in a full group; length 1 gives 55,
    // which leaves a last group of three. 255 is the longest id that fits.
    for (size_t length : {size_t{1}, size_t{2}, size_t{7}, size_t{36}, size_t{255}}) {
        auto kit = SyncCrypto::newRecoveryKit(std::string(length, 'u'));
        auto text = SyncCrypto::recoveryKeyText(kit);
        ASSERT_TRUE(text.has_value()) << length;
        EXPECT_TRUE(text->starts_with("QRN1-")) << *text;
        EXPECT_TRUE(std::regex_match(*text, std::regex("QRN1(-[A-Z2-7]{4})*-[A-Z2-7]{1,4}"))) << *text;
        // Counting starts behind QRN1, whose characters are not part of the encoded payload.
        size_t characters = std::count_if(text->begin() + 4, text->end(), [](char c) { return c != '-'; });
        // The payload is a length byte, the user id and 32 secret bytes, and a character carries
        // five bits, rounded up. For length 1 that is 34 bytes or 272 bits: (272 + 4) / 5 = 55.
        EXPECT_EQ(characters, (8 * (33 + length) + 4) / 5) << length;
    }
}

TEST(SyncCryptoRecovery, ParsesItsOwnTextHoweverItIsTypedBack) {
    // The id has capitals, and the text in lower case must still give them back: the letters of
    // base32 stand for bits, so their case says nothing about the case of the id.
    auto kit = SyncCrypto::newRecoveryKit("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    std::string text = SyncCrypto::recoveryKeyText(kit).value();
    // The dash after the prefix is replaced as well, so the parser has to recognise QRN1 without
    // it.
    auto replaced = [&](char from, std::string_view to) {
        std::string out;
        for (char c : text) c == from ? out.append(to) : out.append(1, c);
        return out;
    };
    std::string lower = text;
    // The text is plain ASCII, so handing a char straight to tolower never passes a negative
    // value, which would be undefined.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
    const std::pair<std::string, std::string> typed[] = {
        {"as shown", text},
        {"lower case", lower},
        {"without dashes", replaced('-', "")},
        {"spaces between groups", replaced('-', " ")},
        {"line breaks between groups", replaced('-', "\n")},
        {"CRLF and surrounding blanks", "  " + replaced('-', "\r\n") + "\n"},
    };
    for (const auto& [name, t] : typed) EXPECT_EQ(SyncCrypto::parseRecoveryKey(t), kit) << name;
}

TEST(SyncCryptoRecovery, ParsesOnlyWellFormedTexts) {
    SecretKey secret = SecretKey::random();
    // Builds a payload whose length byte can disagree with the id. The text has no dashes between
    // groups, which the parser accepts.
    auto payloadText = [&](uint8_t lengthByte, std::string_view userID) {
        Bytes bytes{lengthByte};
        bytes.insert(bytes.end(), userID.begin(), userID.end());
        bytes.insert(bytes.end(), secret.bytes().begin(), secret.bytes().end());
        return "QRN1-" + SyncCrypto::base32Encode(bytes);
    };
    // The control case: the layout made by hand parses, so the refusals below come from the one
    // thing each of them changes.
    ASSERT_TRUE(SyncCrypto::parseRecoveryKey(payloadText(2, "ab")).has_value());

    std::string good = SyncCrypto::recoveryKeyText(SyncCrypto::newRecoveryKit("someone")).value();
    // The digits 0, 1, 8 and 9 are outside the base32 alphabet. Length bytes 1 and 3 call for 34
    // and 36 bytes where 35 are present. In the bad id, 0xC3 needs a continuation byte and 0x28 is
    // none. Cutting eight characters removes a dash and seven letters, so 35 whole bytes remain of
    // 40.
    const std::pair<std::string, std::string> refused[] = {
        {"no prefix", good.substr(5)},
        {"another prefix", "QRN2" + good.substr(4)},
        {"0 after the prefix", good.substr(0, 7) + "0" + good.substr(7)},
        {"1 after the prefix", good.substr(0, 7) + "1" + good.substr(7)},
        {"8 after the prefix", good.substr(0, 7) + "8" + good.substr(7)},
        {"9 after the prefix", good.substr(0, 7) + "9" + good.substr(7)},
        {"33 bytes: no user id", payloadText(0, "")},
        {"length byte too small", payloadText(1, "ab")},
        {"length byte too large", payloadText(3, "ab")},
        {"user id not UTF-8", payloadText(2, "\xC3\x28")},
        {"cut short", good.substr(0, good.size() - 8)},
        {"empty", ""},
        {"prefix only", "QRN1"},
    };
    for (const auto& [name, text] : refused) EXPECT_EQ(SyncCrypto::parseRecoveryKey(text), std::nullopt) << name;
}

TEST(SyncCryptoRecovery, UserIDsUpTo255BytesFit) {
    // 85 three-byte characters: 255 bytes.
    std::string longest;
    // 255 is also the largest value the payload's single length byte can hold.
    for (int i = 0; i < 85; ++i) longest += "\xE2\x82\xAC";
    auto kit = SyncCrypto::newRecoveryKit(longest);
    auto text = SyncCrypto::recoveryKeyText(kit);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(SyncCrypto::parseRecoveryKey(*text), kit);

    // Too long by one byte, empty, and not UTF-8. newRecoveryKit takes all three; the refusal
    // comes when the text is made.
    for (const std::string& unfit : {longest + "x", std::string(), std::string("\xFF\xFE")}) {
        auto refused = SyncCrypto::recoveryKeyText(SyncCrypto::newRecoveryKit(unfit));
        ASSERT_FALSE(refused.has_value()) << unfit.size();
        EXPECT_EQ(refused.error(), SyncCrypto::Failure::unsupported);
    }
}

TEST(SyncCryptoRecovery, Base32DecodingIsExactAndDropsLeftoverBits) {
    // The decoder refuses lower case and spaces although parseRecoveryKey accepts both: that
    // tolerance belongs to the parser. Padding signs are refused too.
    for (std::string_view bad : {"mzxw6", "MZXW6===", "MZ XW", "MZ1", "MZ8"})
        EXPECT_EQ(SyncCrypto::base32Decode(bad), std::nullopt) << bad;
    // Seven characters hold 35 bits: four bytes and three bits that are dropped.
    EXPECT_EQ(SyncCrypto::base32Decode("MZXW6YR"), SyncCrypto::base32Decode("MZXW6YQ"));
    // One character carries five bits, less than a byte, so the result is empty but still a
    // success.
    EXPECT_EQ(SyncCrypto::base32Decode("M"), Bytes{});

    Bytes all(256);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(255 - i);
    // The lengths are 0, 37, 74 and so on to 222. Divided by five they leave 0, 2, 4, 1, 3, 0 and
    // 2, so every way a last group of five bytes can be filled occurs.
    for (size_t length = 0; length <= all.size(); length += 37) {
        Bytes part(all.begin(), all.begin() + static_cast<ptrdiff_t>(length));
        EXPECT_EQ(SyncCrypto::base32Decode(SyncCrypto::base32Encode(part)), part) << length;
    }
}

// --- Failures of the library ------------------------------------------------------------------

// Makes OpenSSL's random source fail while it lives.
class FailingRandomSource {
public:
    FailingRandomSource() : previous_(RAND_get_rand_method()) {
        // Copies OpenSSL's own method table, so the entries not replaced below keep working.
        method_ = *RAND_OpenSSL();
        // Returning 0 is how a random method reports failure. Lambdas without captures convert to
        // the plain function pointers the table needs.
        method_.bytes = [](unsigned char*, int) { return 0; };
        method_.pseudorand = [](unsigned char*, int) { return 0; };
        // OpenSSL keeps this pointer, not a copy of the table, so method_ must stay alive until
        // the destructor has put the previous method back.
        RAND_set_rand_method(&method_);
    }
    ~FailingRandomSource() { RAND_set_rand_method(previous_); }

private:
    const RAND_METHOD* previous_;
    RAND_METHOD method_;
};

TEST(SyncCryptoFailures, AFailingRandomSourceIsAnErrorNeverAWeakerKey) {
    // The keys have to be drawn before the source starts to fail.
    SecretKey accountKey = SecretKey::random();
    std::array<uint8_t, 32> recipient = Hpke::publicKey(Hpke::newPrivateKey());
    std::vector<std::string> messages;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    {
        // The inner block ends the failure before the captured output is read and before random
        // keys are drawn again.
        FailingRandomSource failing;
        // Only CryptoError is caught here; another exception type would leave the lambda and fail
        // the test.
        auto expectThrow = [&](const char* name, auto call) {
            try {
                call();
                ADD_FAILURE() << name << " did not fail";
            } catch (const CryptoError& e) {
                messages.push_back(e.what());
            }
        };
        expectThrow("random key", [] { SecretKey::random(); });
        expectThrow("recovery kit", [] { SyncCrypto::newRecoveryKit("u"); });
        expectThrow("wrap", [&] { SyncCrypto::wrapAccountKey(accountKey, "u", accountKey); });
        expectThrow("seal", [&] { SyncCrypto::sealRecord(accountKey, "history", "id", 1, "{}"); });
        expectThrow("hand-over", [&] { (void)Hpke::seal(recipient, {}, {}, accountKey.bytes()); });
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    std::string keyHex;
    // Appends the high half of the byte, then the low half: 0xa7 becomes a and 7.
    for (uint8_t b : accountKey.bytes()) keyHex += "0123456789abcdef"[b >> 4], keyHex += "0123456789abcdef"[b & 15];
    std::string keyText(accountKey.bytes().begin(), accountKey.bytes().end());
    for (const auto& message : messages) {
        EXPECT_EQ(message.find(keyHex), std::string::npos) << message;
        EXPECT_EQ(message.find(base64::encode(accountKey.bytes())), std::string::npos) << message;
        // The first eight raw bytes are enough to find a key copied into a message, even one cut
        // off later.
        EXPECT_EQ(message.find(keyText.substr(0, 8)), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with(" failed")) << message;
    }
    // Working again once the source is back.
    EXPECT_FALSE(SecretKey::random() == SecretKey::random());
}

TEST(SyncCryptoFailures, RefusedInputLeavesNoTrace) {
    SecretKey accountKey = SecretKey::random(), secret = SecretKey::random();
    std::string wrapped = SyncCrypto::wrapAccountKey(accountKey, "u", secret);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SyncCrypto::unwrapAccountKey(wrapped, "v", secret).has_value());
    EXPECT_FALSE(SyncCrypto::unwrapAccountKey("%%%", "u", secret).has_value());
    EXPECT_FALSE(SyncCrypto::openRecord(accountKey, "a", "b", 1, wrapped).has_value());
    // AAAA decodes to two bytes, while the shortest payload has 34: the length byte, one byte of
    // id and the secret.
    EXPECT_FALSE(SyncCrypto::parseRecoveryKey("QRN1-AAAA").has_value());
    EXPECT_FALSE(Hpke::open(secret, {}, {}, Bytes(60, 9)).has_value());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quarn
