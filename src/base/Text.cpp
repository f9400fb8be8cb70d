#include "base/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace quarn::text {

namespace {

// Decodes one scalar at `i` (advancing it); ill-formed bytes give U+FFFD.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    UChar32 c;
    int32_t pos = static_cast<int32_t>(i);
    U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
    i = static_cast<size_t>(pos);
    return static_cast<char32_t>(c);
}

char32_t previousCodePoint(std::string_view s, size_t& end) {
    UChar32 c;
    int32_t pos = static_cast<int32_t>(end);
    U8_PREV_OR_FFFD(reinterpret_cast<const uint8_t*>(s.data()), 0, pos, c);
    end = static_cast<size_t>(pos);
    return static_cast<char32_t>(c);
}

template <typename Pred>
std::string_view trimIf(std::string_view s, Pred isTrimmed) {
    size_t begin = 0;
    while (begin < s.size()) {
        size_t next = begin;
        if (!isTrimmed(nextCodePoint(s, next))) break;
        begin = next;
    }
    size_t end = s.size();
    while (end > begin) {
        size_t prev = end;
        if (!isTrimmed(previousCodePoint(s, prev))) break;
        end = prev;
    }
    return s.substr(begin, end - begin);
}

// Calls visit(offset) with the byte offset of each grapheme boundary after the
// start, in order (the last is s.size()); stops when visit returns false.
template <typename Visit>
void forEachBoundary(std::string_view s, Visit visit) {
    if (s.empty()) return;
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    if (U_FAILURE(status) || !iterator) {
        utext_close(ut);
        // Without ICU data, fall back to one character per scalar.
        for (size_t i = 0; i < s.size();) {
            nextCodePoint(s, i);
            if (!visit(i)) return;
        }
        return;
    }
    iterator->setText(ut, status);
    for (int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next())
        if (!visit(static_cast<size_t>(b))) break;
    // Detach the iterator from the text before closing it.
    iterator->setText(icu::UnicodeString());
    utext_close(ut);
}

std::string normalize(const icu::Normalizer2* (*instance)(UErrorCode&), std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = instance(status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    n->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
    return U_SUCCESS(status) ? out : std::string(text);
}

template <typename Map>
std::string caseMap(std::string_view text, Map map) {
    UErrorCode status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    map(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, status);
    return U_SUCCESS(status) ? out : std::string(text);
}

}  // namespace

std::string nfc(std::string_view text) { return normalize(&icu::Normalizer2::getNFCInstance, text); }
std::string nfd(std::string_view text) { return normalize(&icu::Normalizer2::getNFDInstance, text); }

size_t graphemeCount(std::string_view text) {
    size_t count = 0;
    forEachBoundary(text, [&](size_t) {
        ++count;
        return true;
    });
    return count;
}

std::vector<std::string_view> graphemes(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    forEachBoundary(text, [&](size_t b) {
        out.push_back(text.substr(start, b - start));
        start = b;
        return true;
    });
    return out;
}

std::string_view prefixGraphemes(std::string_view text, size_t count) {
    size_t end = 0, seen = 0;
    if (count == 0) return text.substr(0, 0);
    forEachBoundary(text, [&](size_t b) {
        end = b;
        return ++seen < count;
    });
    return text.substr(0, end);
}

std::string_view prefixFittingBytes(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = 0;
    forEachBoundary(text, [&](size_t b) {
        if (b > maxBytes) return false;
        end = b;
        return true;
    });
    return text.substr(0, end);
}

size_t utf16Length(std::string_view text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) units += nextCodePoint(text, i) > 0xFFFF ? 2 : 1;
    return units;
}

std::string foldCase(std::string_view text) {
    return caseMap(text, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& st) {
        icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, s, sink, nullptr, st);
    });
}

std::string toUpper(std::string_view text) {
    return caseMap(text, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& st) {
        icu::CaseMap::utf8ToUpper("", 0, s, sink, nullptr, st);
    });
}

std::string toLower(std::string_view text) {
    return caseMap(text, [](icu::StringPiece s, icu::ByteSink& sink, UErrorCode& st) {
        icu::CaseMap::utf8ToLower("", 0, s, sink, nullptr, st);
    });
}

std::string_view trimWhitespace(std::string_view text) {
    return trimIf(text, [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; });
}

std::string_view trimSpaces(std::string_view text) {
    return trimIf(text, [](char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; });
}

bool isBlank(std::string_view text) { return trimWhitespace(text).empty(); }

std::string lettersAndNumbers(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        char32_t c = nextCodePoint(text, i);
        if (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) appendUtf8(out, c);
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    int32_t n = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

std::string toValidUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) appendUtf8(out, nextCodePoint(text, i));
    return out;
}

std::u32string toCodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out += nextCodePoint(text, i);
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string fromCodePoints(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t c : codePoints) appendUtf8(out, c);
    return out;
}

}  // namespace quarn::text
