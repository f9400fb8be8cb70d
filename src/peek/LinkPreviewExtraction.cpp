/*
 * Turns the text of a fetched page into a preview record. `previewText` first makes valid UTF-8
 * from the body bytes; `extractPagePreview` then gathers meta tags from the head, picks title,
 * summary, site name and image by a fixed order of preference, and asks `paragraphExcerpt` for
 * body text. Text fields pass through entity decoding, white space folding and a cut by grapheme
 * clusters, while image addresses go through `resolveAddress`. Nothing is kept between calls, so
 * the only order that matters is decoding the bytes before scanning them.
 */
#include "peek/LinkPreviewExtraction.hpp"

#include "base/Text.hpp"
#include "peek/HtmlScanner.hpp"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>

namespace quarn {

namespace {

constexpr size_t kHeadCharacters = 200'000;
constexpr size_t kBodyCharacters = 600'000;
constexpr size_t kTitleLimit = 200;
constexpr size_t kSummaryLimit = 400;
constexpr size_t kSiteNameLimit = 80;
constexpr size_t kExcerptLimit = 520;
constexpr size_t kShortestParagraph = 60;
constexpr size_t kMostParagraphs = 3;

constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kNamedReferences{{
    {"&amp;", "&"},          {"&lt;", "<"},           {"&gt;", ">"},           {"&quot;", "\""},
    {"&#39;", "'"},          {"&apos;", "'"},         {"&nbsp;", " "},         {"&rsquo;", "\u2019"},
    {"&lsquo;", "\u2018"},   {"&rdquo;", "\u201D"},   {"&ldquo;", "\u201C"},   {"&hellip;", "\u2026"},
    {"&mdash;", "\u2014"},   {"&ndash;", "\u2013"},   {"&eacute;", "\u00E9"},  {"&egrave;", "\u00E8"},
    {"&agrave;", "\u00E0"},  {"&ccedil;", "\u00E7"},  {"&ecirc;", "\u00EA"},   {"&laquo;", "\u00AB"},
    {"&raquo;", "\u00BB"},
}};

// The text in `charset`, or nothing when some byte sequence is not valid in it.
std::optional<std::string> decodeStrictly(const char* charset, std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(charset, &status), &ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    // ICU substitutes a replacement character for bad input unless told otherwise; the stop
    // callback turns the first bad sequence into an error status, which lets the caller fall back
    // to UTF-8.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString decoded(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    decoded.toUTF8String(out);
    return out;
}

// Builds the result in one pass, copying the stretches between matches, so inserted text is not
// searched again. `from` must not be empty: an empty match would never move `copied` forward and
// the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    size_t pos = text.find(from);
    if (pos == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    while (pos != std::string::npos) {
        out.append(text, copied, pos - copied);
        out.append(to);
        copied = pos + from.size();
        pos = text.find(from, copied);
    }
    out.append(text, copied);
    text = std::move(out);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Numeric references "&#(x[0-9a-fA-F]{1,6}|[0-9]{1,7});" replaced by their scalar, or
// removed when the number is 0, a surrogate or past U+10FFFF.
std::string replaceNumericReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    size_t copied = 0;
    while ((pos = text.find("&#", pos)) != std::string_view::npos) {
        const bool hex = pos + 2 < text.size() && text[pos + 2] == 'x';
        const size_t digitsBegin = pos + 2 + (hex ? 1 : 0);
        const size_t most = hex ? 6 : 7;
        size_t end = digitsBegin;
        while (end < text.size() && end - digitsBegin <= most && (hex ? isHex(text[end]) : isDigit(text[end]))) ++end;
        // The loop reads one digit past the allowed count, so an overlong number shows up as count
        // > most and is left in the text as written. In "&#8217;" the digits start at offset 2,
        // `end` stops at 6 on the semicolon, and copying resumes at 7.
        const size_t count = end - digitsBegin;
        if (count == 0 || count > most || end >= text.size() || text[end] != ';') {
            pos += 1;
            continue;
        }
        // Six hex or seven decimal digits give at most 16,777,215, so stoul cannot throw here and
        // the cast loses nothing.
        const uint32_t value = static_cast<uint32_t>(
            std::stoul(std::string(text.substr(digitsBegin, count)), nullptr, hex ? 16 : 10));
        out.append(text.substr(copied, pos - copied));
        if (value >= 1 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
            text::appendUtf8(out, static_cast<char32_t>(value));
        }
        copied = pos = end + 1;
    }
    out.append(text.substr(copied));
    return out;
}

// The longest prefix of at most `count` characters; byte lengths bound character counts.
std::string_view prefixCharacters(std::string_view text, size_t count) {
    if (text.size() <= count) return text;
    return text::prefixGraphemes(text, count);
}

size_t characterCount(std::string_view text) { return text::graphemeCount(text); }

// The text cut to `limit` characters: the prefix without trailing blanks, then "…".
std::string cutToLimit(std::string_view text, size_t limit) {
    const std::string_view prefix = prefixCharacters(text, limit);
    // Equal sizes mean nothing was cut. Otherwise the result can hold limit + 1 characters: "hello
    // world" with limit 5 gives "hello…", and limit 6 gives the same because the trailing blank is
    // dropped.
    if (prefix.size() == text.size()) return std::string(text);
    std::string out(text::trimSpaces(prefix));
    out += "\u2026";
    return out;
}

std::string foldedAndTrimmed(std::string_view text) {
    // References are decoded first so that blanks written as references, such as "&#32;", are
    // folded and trimmed like the others.
    return std::string(text::trimWhitespace(htmlscan::foldWhitespace(decodeHTMLEntities(text))));
}

std::string asciiLowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool hasScheme(std::string_view s) {
    // A scheme is a letter followed by letters, digits, '+', '-' or '.' up to a colon. "data:x"
    // has one; "a/b:c" does not, because the slash ends the scan before the colon.
    if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ':') return true;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '+' || c == '-' ||
                        c == '.';
        if (!ok) return false;
    }
    return false;
}

// The order of `keys` is the order of preference. The pointer refers into `table`, so it is good
// only while that entry exists; null when no key is there.
const std::string* firstPresent(const std::map<std::string, std::string>& table,
                                std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        if (auto it = table.find(std::string(key)); it != table.end()) return &it->second;
    }
    return nullptr;
}

}  // namespace

std::string previewText(std::string_view bytes, std::string_view contentType) {
    std::optional<std::string> decoded;
    if (contentType.find("iso-8859-1") != std::string_view::npos || contentType.find("latin1") != std::string_view::npos) {
        decoded = decodeStrictly("ISO-8859-1", bytes);
    } else if (contentType.find("windows-1252") != std::string_view::npos) {
        decoded = decodeStrictly("windows-1252", bytes);
    } else if (text::isValidUtf8(bytes)) {
        decoded = std::string(bytes);
    }
    if (decoded) return std::move(*decoded);
    return text::toValidUtf8(bytes);
}

std::string decodeHTMLEntities(std::string_view input) {
    if (input.find('&') == std::string_view::npos) return std::string(input);
    std::string text(input);
    for (const auto& [reference, replacement] : kNamedReferences) replaceAll(text, reference, replacement);
    if (text.find("&#") == std::string::npos) return text;
    return replaceNumericReferences(text);
}

std::string cleanPreviewText(std::string_view text, size_t limit) { return cutToLimit(foldedAndTrimmed(text), limit); }

std::map<std::string, std::string> htmlAttributes(std::string_view tag) {
    std::map<std::string, std::string> attributes;
    for (const auto& [name, value] : htmlscan::attributes(tag)) attributes.emplace(asciiLowered(name), value);
    return attributes;
}

std::string paragraphExcerpt(std::string_view html, size_t limit) {
    std::string_view text = prefixCharacters(html, kBodyCharacters);
    // "<body" is ASCII: a caseless search on bytes finds what a search on characters would.
    for (size_t i = 0; i + 5 <= text.size(); ++i) {
        if (text[i] == '<' && asciiLowered(text.substr(i, 5)) == "<body") {
            text.remove_prefix(i);
            break;
        }
    }
    std::string cleaned(text);
    // These elements go before paragraphs are collected, since menus and footers may contain
    // paragraph tags of their own that say little about the page.
    for (std::string_view name : {"script", "style", "noscript", "nav", "header", "footer"}) {
        cleaned = htmlscan::removeElements(cleaned, name);
    }
    cleaned = htmlscan::removeComments(cleaned);

    std::vector<std::string> taken;
    size_t takenCharacters = 0;
    for (std::string_view paragraph : htmlscan::paragraphs(cleaned)) {
        std::string piece = cutToLimit(foldedAndTrimmed(htmlscan::replaceTags(paragraph)), limit);
        if (piece.size() < kShortestParagraph) continue;  // fewer bytes, fewer characters
        const size_t count = characterCount(piece);
        if (count < kShortestParagraph) continue;
        taken.push_back(std::move(piece));
        takenCharacters += count;
        // Stops once enough text is in hand. With limit 520, pieces of 300 and 250 characters
        // reach 550 and end the loop; joined with two line breaks they make 552, which the last
        // cut brings down to 520 plus the ellipsis.
        if (takenCharacters >= limit || taken.size() >= kMostParagraphs) break;
    }
    std::string joined;
    for (const auto& piece : taken) {
        if (!joined.empty()) joined += "\n\n";
        joined += piece;
    }
    return cutToLimit(joined, limit);
}

// Classifies the reference by its first characters and glues it to the matching part of the base,
// leaving the final parse to `Url::parse`. Against a base path /x/y with query q, "z" gives /x/z,
// "/z" gives /z, "?k" gives /x/y?k, and "#f" gives /x/y?q#f. An empty reference gives the base
// without its fragment.
std::optional<Url> resolveAddress(std::string_view reference, const Url& base) {
    if (hasScheme(reference)) return Url::parse(reference);
    auto isSlash = [&](char c) { return c == '/' || (base.isSpecial() && c == '\\'); };
    if (reference.size() >= 2 && isSlash(reference[0]) && isSlash(reference[1])) {
        return Url::parse(base.scheme() + ":" + std::string(reference));
    }
    if (base.hasOpaquePath()) return std::nullopt;

    std::string origin = base.scheme() + ":";
    if (base.hasAuthority()) {
        origin += "//";
        if (base.hasCredentials()) {
            origin += base.user();
            if (base.password()) origin += ":" + *base.password();
            origin += "@";
        }
        origin += base.host();
        if (base.port()) origin += ":" + std::to_string(*base.port());
    }
    const std::string query = base.query() ? "?" + *base.query() : std::string();
    if (reference.empty()) return Url::parse(origin + base.path() + query);
    if (isSlash(reference[0])) return Url::parse(origin + std::string(reference));
    if (reference[0] == '?') return Url::parse(origin + base.path() + std::string(reference));
    if (reference[0] == '#') return Url::parse(origin + base.path() + query + std::string(reference));
    const std::string& path = base.path();
    const size_t slash = path.rfind('/');
    // Keeps everything up to and including the last slash, so /x/y yields /x/; a path without a
    // slash falls back to the root.
    const std::string directory = slash == std::string::npos ? "/" : path.substr(0, slash + 1);
    return Url::parse(origin + directory + std::string(reference));
}

LinkPreview extractPagePreview(std::string_view html, const Url& url, const Url& finalURL) {
    LinkPreview preview{url, finalURL, {}, {}, {}, std::nullopt, {}, LinkPreview::Content::page};
    const std::string_view head = prefixCharacters(html, kHeadCharacters);

    std::map<std::string, std::string> meta;
    for (std::string_view tag : htmlscan::metaTags(head)) {
        auto attributes = htmlAttributes(tag);
        auto content = attributes.find("content");
        // Empty content is skipped before it can claim its key, so a later tag with the same key
        // and real content still counts.
        if (content == attributes.end() || content->second.empty()) continue;
        const std::string* key = nullptr;
        // Only the first of these attributes that is present names the tag; a tag with both
        // property and name is filed under property alone.
        for (const char* name : {"property", "name", "itemprop"}) {
            if (auto it = attributes.find(name); it != attributes.end()) {
                key = &it->second;
                break;
            }
        }
        if (!key) continue;
        // emplace keeps the first tag of a key. Keys are lowered because the lookups below use
        // lower-case names.
        meta.emplace(text::toLower(*key), std::move(content->second));
    }

    const auto titleTag = htmlscan::titleText(head);
    if (auto title = firstPresent(meta, {"og:title", "twitter:title"})) {
        preview.title = cleanPreviewText(*title, kTitleLimit);
    } else if (titleTag) {
        preview.title = cleanPreviewText(*titleTag, kTitleLimit);
    }
    if (auto summary = firstPresent(meta, {"og:description", "description", "twitter:description"})) {
        preview.summary = cleanPreviewText(*summary, kSummaryLimit);
    }
    if (auto site = firstPresent(meta, {"og:site_name", "application-name"})) {
        preview.siteName = cleanPreviewText(*site, kSiteNameLimit);
    }
    if (auto image = firstPresent(meta, {"og:image", "og:image:url", "twitter:image", "twitter:image:src"})) {
        // Attribute values may hold references, so "i?a=1&amp;b=2" must become "i?a=1&b=2" before
        // it is parsed.
        const std::string decoded = decodeHTMLEntities(*image);
        if (auto resolved = resolveAddress(text::trimSpaces(decoded), finalURL)) {
            // Other schemes, such as data, leave the image unset. Whether the host may be reached
            // is not checked here.
            if (resolved->scheme() == "http" || resolved->scheme() == "https") preview.imageURL = std::move(*resolved);
        }
    }
    preview.excerpt = paragraphExcerpt(html, kExcerptLimit);
    return preview;
}

}  // namespace quarn
