#include "base/Text.hpp"

#include "base/IcuUse.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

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
void forEachIteratorBoundary(std::string_view s, Visit visit) {
    if (s.empty()) return;
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        icuUse::noteServiceMade();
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

// As above. In ASCII text every character is a cluster of its own but CR LF,
// so host names and most short labels need no break iterator (nor its data).
template <typename Visit>
void forEachBoundary(std::string_view s, Visit visit) {
    if (!std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return forEachIteratorBoundary(s, visit);
    for (size_t i = 1; i <= s.size(); ++i) {
        if (i < s.size() && s[i - 1] == '\r' && s[i] == '\n') continue;
        if (!visit(i)) return;
    }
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

// How a scalar takes part in grapheme clusters, for the count's fast path.
//   plain:   a cluster of its own unless marks follow (break property Other, LV,
//            LVT: letters, CJK, pictographs, precomposed Hangul)
//   control, cr, lf: always alone, except CR LF
//   mark:    joins the character before it and nothing else (Extend and
//            SpacingMark, viramas excepted)
//   complex: anything whose joining depends on more context (ZWJ, viramas,
//            Prepend, regional indicators, Hangul jamo) and ill-formed bytes;
//            the break iterator decides around these.
enum class ClusterClass : uint8_t { plain, control, cr, lf, mark, complex };

ClusterClass clusterClassOf(UChar32 c) {
    if (c < 0) return ClusterClass::complex;
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_OTHER:
        case U_GCB_LV:
        case U_GCB_LVT:
            return ClusterClass::plain;
        case U_GCB_CONTROL:
            return ClusterClass::control;
        case U_GCB_CR:
            return ClusterClass::cr;
        case U_GCB_LF:
            return ClusterClass::lf;
        case U_GCB_EXTEND:
        case U_GCB_SPACING_MARK: {
            // A virama (or a stacker) links the consonants on both sides into one cluster.
            auto category = u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY);
            if (category == U_INSC_VIRAMA || category == U_INSC_INVISIBLE_STACKER || u_getCombiningClass(c) == 9)
                return ClusterClass::complex;
            return ClusterClass::mark;
        }
        default:
            return ClusterClass::complex;
    }
}

// The classes of the first two planes (where pictographs live too), each block
// of 256 looked up once, when text first uses it.
class ClusterClassTable {
public:
    static constexpr UChar32 kSize = 0x20000;
    static constexpr int kBlockBits = 8;

    ClusterClass classOf(UChar32 c) {
        if (c < 0 || c >= kSize) return clusterClassOf(c);
        const auto block = static_cast<size_t>(c >> kBlockBits);
        std::call_once(filled_[block], [&] {
            for (UChar32 first = static_cast<UChar32>(block << kBlockBits), d = first; d < first + (1 << kBlockBits); ++d)
                classes_[static_cast<size_t>(d)] = U_IS_SURROGATE(d) ? ClusterClass::complex : clusterClassOf(d);
        });
        return classes_[static_cast<size_t>(c)];
    }

private:
    std::array<ClusterClass, kSize> classes_{};
    std::array<std::once_flag, (kSize >> kBlockBits)> filled_;
};

ClusterClassTable& clusterClasses() {
    static ClusterClassTable* table = new ClusterClassTable;  // lives as long as the process
    return *table;
}

size_t breakIteratorCount(std::string_view s) {
    size_t count = 0;
    forEachIteratorBoundary(s, [&](size_t) {
        ++count;
        return true;
    });
    return count;
}

// Counts grapheme clusters exactly as the break iterator does, but runs it only
// where it is needed. The text is cut into pieces at boundaries that no rule can
// bridge: between two plain or control characters (not CR LF), and after a plain
// or control character followed only by marks. A piece that is one such simple
// cluster counts 1; the other pieces go to the break iterator. Every rule that
// joins across more than two characters (emoji ZWJ sequences, flags, conjuncts)
// involves a complex character, and the break iterator starts afresh at every
// boundary, so counting the pieces apart gives the same total as counting the
// whole text.
size_t fastGraphemeCount(std::string_view s) {
    auto& table = clusterClasses();
    auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    // Complex pieces close together are counted by one run of the iterator:
    // setting it up per piece costs more than a few simple clusters.
    constexpr size_t kSimpleClustersBetweenRuns = 32;
    // Text that is complex throughout (emoji sequences) is left to one run of the
    // iterator from the first complex piece on, rather than read twice.
    constexpr int32_t kLongestPendingBytes = 4096;

    size_t count = 0;
    // The piece being read: where it starts and whether it is one simple cluster so far.
    int32_t pieceStart = 0;
    bool pieceSimple = true;
    ClusterClass previous = ClusterClass::complex;
    // Complex pieces waiting for the iterator, and the simple clusters read after them.
    bool pending = false;
    int32_t pendingStart = 0, pendingEnd = 0;
    size_t simpleAfterPending = 0;

    auto flushPending = [&] {
        count += breakIteratorCount(s.substr(static_cast<size_t>(pendingStart),
                                             static_cast<size_t>(pendingEnd - pendingStart)));
        count += simpleAfterPending;
        pending = false;
        simpleAfterPending = 0;
    };
    auto closePiece = [&](int32_t end) {
        if (!pieceSimple) {
            if (!pending) pendingStart = pieceStart;
            pending = true;
            pendingEnd = end;
            simpleAfterPending = 0;  // now inside the iterator's run
        } else if (pending) {
            if (++simpleAfterPending >= kSimpleClustersBetweenRuns) flushPending();
        } else {
            ++count;
        }
    };

    for (int32_t i = 0; i < length;) {
        if (pending && pendingEnd - pendingStart > kLongestPendingBytes)
            return count + breakIteratorCount(s.substr(static_cast<size_t>(pendingStart)));
        const int32_t start = i;
        ClusterClass current;
        if (bytes[i] < 0x80) {
            uint8_t b = bytes[i++];
            current = b == '\r'                 ? ClusterClass::cr
                      : b == '\n'               ? ClusterClass::lf
                      : (b < 0x20 || b == 0x7F) ? ClusterClass::control
                                                : ClusterClass::plain;
        } else {
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            current = table.classOf(c);
        }
        if (start == 0) {
            pieceSimple = current != ClusterClass::mark && current != ClusterClass::complex;
            previous = current;
            continue;
        }
        const bool startsCluster = current == ClusterClass::plain || current == ClusterClass::control ||
                                   current == ClusterClass::cr || current == ClusterClass::lf;
        const bool endsCluster = previous == ClusterClass::plain || previous == ClusterClass::control ||
                                 previous == ClusterClass::lf || (previous == ClusterClass::cr && current != ClusterClass::lf) ||
                                 (previous == ClusterClass::mark && pieceSimple);
        if (startsCluster && endsCluster) {
            closePiece(start);
            pieceStart = start;
            pieceSimple = true;
        } else {
            // Simple only as a plain character followed by marks, or as CR LF.
            const bool joinsSimply = (current == ClusterClass::mark && (previous == ClusterClass::plain ||
                                                                        previous == ClusterClass::mark)) ||
                                     (previous == ClusterClass::cr && current == ClusterClass::lf);
            pieceSimple = pieceSimple && joinsSimply;
        }
        previous = current;
    }
    if (length > 0) closePiece(length);
    if (pending) flushPending();
    return count;
}

}  // namespace

std::string nfc(std::string_view text) { return normalize(&icu::Normalizer2::getNFCInstance, text); }
std::string nfd(std::string_view text) { return normalize(&icu::Normalizer2::getNFDInstance, text); }

size_t graphemeCount(std::string_view text) { return fastGraphemeCount(text); }

size_t graphemeCountByBreakIterator(std::string_view text) { return breakIteratorCount(text); }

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

std::string foldForMatching(std::string_view text) {
    // ASCII has no wide forms, marks or multi-letter folds: lower-casing is the
    // whole fold, and lists that fold every item (past searches) are mostly ASCII.
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const icu::Normalizer2* nfdForm = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return foldCase(text);
    const std::u32string scalars = toCodePoints(text);
    // Width first: wide and narrow forms become their ordinary counterparts.
    icu::UnicodeString widened;
    for (char32_t c : scalars) {
        const auto type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString mapped;
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkc->getDecomposition(static_cast<UChar32>(c), mapped))
            widened.append(mapped);
        else
            widened.append(static_cast<UChar32>(c));
    }
    // Then diacritics: decompose and drop the non-spacing marks.
    icu::UnicodeString decomposed = nfdForm->normalize(widened, status);
    if (U_FAILURE(status)) return foldCase(text);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        i += U16_LENGTH(c);
    }
    bare.foldCase(U_FOLD_CASE_DEFAULT);
    std::string out;
    bare.toUTF8String(out);
    return nfc(out);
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
