/*
 * Reads a publication date from text and turns it into a short label. parsePublishedDate tries the
 * fractional ISO reader, the whole-second one and then the fixed patterns, and the first success
 * wins. The patterns use ICU formatters that are built on a thread's first need and reused by its
 * later calls. A failed read travels up as an empty optional, so publishedLabel gives no label.
 */
#include "search/PublishedDate.hpp"

#include "base/LocaleFormat.hpp"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <memory>

namespace quarn {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "…:30.123Z" or "…:30.5+02:00": the ISO form with its fraction taken out and
// read by the whole-second reader, then the fraction added back.
std::optional<Date> parseFractionalISO8601(std::string_view text) {
    // The fraction follows the seconds of "YYYY-MM-DDTHH:MM:SS".
    constexpr size_t kSecondsEnd = 19;
    // The date and time fill positions 0 to 18, so the dot has to stand at 19 with at least one
    // character after it.
    if (text.size() < kSecondsEnd + 2 || text[kSecondsEnd] != '.') return std::nullopt;
    size_t end = kSecondsEnd + 1;
    while (end < text.size() && isDigit(text[end])) ++end;
    if (end == kSecondsEnd + 1) return std::nullopt;
    const std::string_view fraction = text.substr(kSecondsEnd + 1, end - kSecondsEnd - 1);
    std::string whole(text.substr(0, kSecondsEnd));
    // What follows the digits is kept, so the zone survives: "2024-05-01T10:20:30.5+02:00" becomes
    // "2024-05-01T10:20:30+02:00".
    whole += text.substr(end);
    auto date = parseISO8601(whole);
    if (!date) return std::nullopt;
    // Nanoseconds, the clock's resolution: further digits are dropped.
    int64_t nanos = 0;
    // Short fractions are padded with zeros to nine digits: "5" gives 500000000 and "123" gives
    // 123000000. Stopping at nine also keeps a long fraction from overflowing the integer.
    for (size_t i = 0; i < 9; ++i) nanos = nanos * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    return *date + std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(nanos));
}

constexpr std::array<const char*, 4> kPatterns = {"EEE, dd MMM yyyy HH:mm:ss zzz", "yyyy-MM-dd'T'HH:mm:ss",
                                                  "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"};

// Formatters are not thread-safe; each thread keeps its own.
struct FixedPatternFormatters {
    // An entry stays null when ICU could not build its formatter, so readers have to test it.
    std::array<std::unique_ptr<icu::SimpleDateFormat>, kPatterns.size()> formats;

    FixedPatternFormatters() {
        const icu::Locale posix("en_US_POSIX");
        for (size_t i = 0; i < kPatterns.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(kPatterns[i]), posix, status);
            if (U_FAILURE(status)) continue;
            // The formatter takes ownership of the zone, which applies to text that names none.
            format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
            // A lenient formatter would roll an impossible day over, reading "2024-02-30" as 1
            // March.
            format->setLenient(false);
            formats[i] = std::move(format);
        }
    }
};

std::optional<Date> parseFixedPatterns(std::string_view text) {
    thread_local FixedPatternFormatters formatters;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    for (const auto& format : formatters.formats) {
        if (!format) continue;
        icu::ParsePosition position(0);
        // Parsing starts at position 0 and moves the position to the end of what matched. For
        // "2024-05-01 noon" the date-only pattern stops at 10 of 15 characters, so the text is
        // rejected below.
        const UDate millis = format->parse(unicode, position);
        // The whole text must be the pattern, not just a prefix of it.
        if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length()) continue;
        if (auto date = dateFromMillisecondsSince1970(millis)) return date;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Date> parsePublishedDate(std::optional<std::string_view> text) {
    if (!text || text->empty()) return std::nullopt;
    if (auto date = parseFractionalISO8601(*text)) return date;
    if (auto date = parseISO8601(*text)) return date;
    return parseFixedPatterns(*text);
}

std::optional<std::string> publishedLabel(std::optional<std::string_view> text, Date now) {
    const auto date = parsePublishedDate(text);
    if (!date) return std::nullopt;
    const double ageSeconds = std::chrono::duration<double>(now - *date).count();
    // The age is negative for a date after now. One up to a day ahead passes and, being below 7
    // days, gets the relative phrase.
    if (ageSeconds < -86400) return std::nullopt;
    // The division keeps fractions: 6.9 days is still relative, while exactly 7 days gets the
    // abbreviated date.
    if (ageSeconds / 86400 < 7) return formatRelativeDate(*date, now, RelativeDateStyle::full);
    return formatAbbreviatedDate(*date);
}

}  // namespace quarn
