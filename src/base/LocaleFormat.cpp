/*
 * Turns counts, byte sizes, dates and ages into UTF-8 text for ICU's current default locale, and
 * fills placeholders in already localized formats. Number and relative-age formatters are kept per
 * thread and looked up by locale name on each call, while the plain date functions build a
 * formatter for each call. DayFormatter instead holds one set of ICU objects tied to a single time
 * zone and remembers the texts it has produced. Where ICU fails to supply a formatter or reports
 * an error that is checked, the functions fall back to simpler text instead of throwing.
 */
#include "base/LocaleFormat.hpp"

#include "base/IcuUse.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/timezone.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace quarn {

// Works in one pass over the format, so text inserted from an argument is never scanned again: "%s
// of %d" with "50%d" and "7" gives "50%d of 7". Arguments beyond the last placeholder are ignored,
// and "%d" and "%s" are interchangeable because the arguments are already strings.
std::string fillFormat(std::string_view format, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char kind = format[i + 1];
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
            if ((kind == 'd' || kind == 's') && next != args.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        // Also reached by a percent sign that ends the format, comes before another letter or has
        // no argument left. Only the sign is copied here; the letter after it follows on the next
        // turn.
        out += format[i];
    }
    return out;
}

namespace {

// Making an ICU formatter costs far more than using one, and a list formats a
// count or an age on every row. Each thread keeps its own formatters (an ICU
// formatter is not for several threads at once), one per locale and kind, made
// when first asked for; after a change of the default locale the new locale's
// are used. One that could not be made is tried again next time.
template <class Formatter, class Make>
const Formatter* keptFormatter(std::unordered_map<std::string, std::unique_ptr<Formatter>>& kept, Make make) {
    const icu::Locale locale = icu::Locale::getDefault();
    // Indexing creates an empty slot for a locale not seen before. A failed make leaves the slot
    // empty, which is what causes the next call to try again.
    std::unique_ptr<Formatter>& slot = kept[locale.getName()];
    if (!slot) {
        icuUse::noteServiceMade();
        slot = make(locale);
    }
    return slot.get();
}

// The thread's map owns the result, so callers must neither delete it nor pass it to another
// thread. Null means ICU could not make one for the current locale.
const icu::NumberFormat* countFormat() {
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::NumberFormat>> kept;
    return keptFormatter(kept, [](const icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> made(icu::NumberFormat::createInstance(locale, status));
        if (U_FAILURE(status)) made.reset();
        return made;
    });
}

const icu::RelativeDateTimeFormatter* relativeFormat(RelativeDateStyle style) {
    // One map per style, because the key inside each map is only the locale name; with a single
    // map, whichever style was asked for first would be returned for both.
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>> kept[2];
    const bool full = style == RelativeDateStyle::full;
    return keptFormatter(kept[full ? 0 : 1], [full](const icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
            locale, nullptr, full ? UDAT_STYLE_LONG : UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) made.reset();
        return made;
    });
}

}  // namespace

std::string formatCount(int64_t value) {
    const icu::NumberFormat* format = countFormat();
    if (!format) return std::to_string(value);
    icu::UnicodeString text;
    format->format(value, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Divides by 1000 until the value fits its unit. For 1,500,000 bytes the value starts as 1500 kB,
// is divided once more and comes out as 1.5 MB.
std::string formatFileSize(int64_t bytes) {
    namespace number = icu::number;
    bytes = std::max<int64_t>(bytes, 0);
    // Shared by the lambda and the checks after it: an ICU error inside the lambda shows up here,
    // and the caller then discards the returned text for the fallback.
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = [&](double value, const icu::MeasureUnit& unit, UNumberUnitWidth width,
                         const number::Precision& precision) {
        icu::UnicodeString text = number::NumberFormatter::withLocale(icu::Locale::getDefault())
                                      .unit(unit)
                                      .unitWidth(width)
                                      .precision(precision)
                                      .formatDouble(value, status)
                                      .toString(status);
        std::string out;
        text.toUTF8String(out);
        return out;
    };
    // Whole bytes take no decimals, and the full-name width lets ICU choose the locale's plural
    // form, as in "1 byte" and "532 bytes".
    if (bytes < 1000) {
        std::string out = formatted(static_cast<double>(bytes), icu::MeasureUnit::getByte(), UNUM_UNIT_WIDTH_FULL_NAME,
                                    number::Precision::integer());
        return U_FAILURE(status) ? std::to_string(bytes) + " bytes" : out;
    }
    const icu::MeasureUnit units[] = {icu::MeasureUnit::getKilobyte(), icu::MeasureUnit::getMegabyte(),
                                      icu::MeasureUnit::getGigabyte(), icu::MeasureUnit::getTerabyte(),
                                      icu::MeasureUnit::getPetabyte()};
    const char* fallbackNames[] = {"kB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1000;
    size_t unit = 0;
    // Move up while the value would round to 1000 of a unit ("1.0 MB", not "1,000.0 kB").
    while (unit + 1 < std::size(units) && value >= 999.95) {
        value /= 1000;
        ++unit;
    }
    std::string out = formatted(value, units[unit], UNUM_UNIT_WIDTH_SHORT, number::Precision::fixedFraction(1));
    if (U_FAILURE(status)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.1f %s", value, fallbackNames[unit]);
        return buffer;
    }
    return out;
}

// The formatter is built anew on each call, so it follows the default locale and time zone of that
// moment. Without one, the first ten characters of the ISO 8601 text stand in, which hold the
// year, month and day.
std::string formatAbbreviatedDate(Date date) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium));
    const auto millis = static_cast<UDate>(millisecondsSince1970(date));
    if (!format) return formatISO8601(date).substr(0, 10);
    icu::UnicodeString text;
    format->format(millis, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string formatLongDate(Date date) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kLong));
    if (!format) return formatISO8601(date).substr(0, 10);
    icu::UnicodeString text;
    format->format(static_cast<UDate>(millisecondsSince1970(date)), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Measures elapsed time, not calendar days, with the past negative. An age of 90 minutes is -5400
// seconds; the hour is the first step it reaches, and -1.5 is cut to -1, giving "1 hour ago".
// Thirty hours ago likewise becomes -1 day, which the locale may word as "yesterday".
std::string formatRelativeDate(Date date, Date now, RelativeDateStyle style) {
    using namespace std::chrono;
    const double seconds = duration<double>(date - now).count();
    const double magnitude = std::abs(seconds);
    struct Step {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // Average lengths for the calendar units: the phrase names a rough age.
    static constexpr Step kSteps[] = {{365.2425 * 86400, UDAT_REL_UNIT_YEAR}, {30.436875 * 86400, UDAT_REL_UNIT_MONTH},
                                      {7 * 86400, UDAT_REL_UNIT_WEEK},        {86400, UDAT_REL_UNIT_DAY},
                                      {3600, UDAT_REL_UNIT_HOUR},             {60, UDAT_REL_UNIT_MINUTE}};
    // Holds when no step matches, that is below one minute. Cutting toward zero keeps an age from
    // being overstated in either direction.
    double amount = std::trunc(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // The steps must stay sorted from longest to shortest, since the first match wins. Comparing
    // the magnitude lets past and future pick the same unit, while the division uses the signed
    // value.
    for (const Step& step : kSteps) {
        if (magnitude >= step.seconds) {
            amount = std::trunc(seconds / step.seconds);
            unit = step.unit;
            break;
        }
    }
    const icu::RelativeDateTimeFormatter* formatter = relativeFormat(style);
    if (!formatter) return formatAbbreviatedDate(date);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // Cutting a small negative value such as -0.4 gives negative zero, which still equals 0; it is
    // replaced with plain zero so that no past sign reaches ICU.
    formatter->format(amount == 0 ? 0.0 : amount, unit, text, status);
    if (U_FAILURE(status)) return formatAbbreviatedDate(date);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string formatAbbreviatedDateShortTime(Date date) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
    // The whole ISO text is kept here, as the time is wanted along with the date.
    if (!format) return formatISO8601(date);
    icu::UnicodeString text;
    format->format(static_cast<UDate>(millisecondsSince1970(date)), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The ICU objects of one DayFormatter and the texts made with them. Each ICU pointer may be null
// after construction, so methods test it before use. Nothing here is locked, and even const calls
// change the calendar and the maps, so one instance must not be used by several threads at once.
struct DayFormatter::Parts {
    std::unique_ptr<icu::Calendar> calendar;
    std::unique_ptr<icu::DateFormat> fullDate;
    std::unique_ptr<icu::DateFormat> time;
    std::unique_ptr<icu::RelativeDateTimeFormatter> relative;

    // A history reload asks for the day and time of the same few hundred visits
    // again on every key typed; the answers by the millisecond ICU is given, kept
    // up to a bound.
    static constexpr size_t kMostRemembered = 4096;
    // A failed lookup is remembered too, as an empty optional, and is not tried again until the
    // map is cleared.
    mutable std::unordered_map<int64_t, std::optional<int32_t>> days;
    mutable std::unordered_map<int64_t, std::string> times;
    // Keyed by the day's number and today's number, so entries made before midnight do not answer
    // for the new day.
    mutable std::map<std::pair<int32_t, int32_t>, std::string> relativeHeadings;
    mutable std::unordered_map<int32_t, std::string> fullDates;

    template <class Map>
    static void makeRoom(Map& map) {
        // Empties the whole map instead of choosing an entry to drop. Called before each
        // insertion, it keeps a map at 4096 entries at most.
        if (map.size() >= kMostRemembered) map.clear();
    }

    // The day's number in the zone, counted continuously across months and years.
    std::optional<int32_t> dayNumber(Date date) const {
        const int64_t ms = millisecondsSince1970(date);
        if (auto found = days.find(ms); found != days.end()) return found->second;
        UErrorCode status = U_ZERO_ERROR;
        // Moves the shared calendar to this moment, which is why the day must be read right after.
        // December 31 and January 1 get numbers one apart, so heading() can simply subtract.
        calendar->setTime(static_cast<UDate>(ms), status);
        const int32_t day = calendar->get(UCAL_JULIAN_DAY, status);
        const std::optional<int32_t> result = U_FAILURE(status) ? std::nullopt : std::optional(day);
        makeRoom(days);
        days.emplace(ms, result);
        return result;
    }
};

// The calendar and both date formatters get the same zone, which heading() relies on when it uses
// a day number to look up a full date. The locale is the default at construction and does not
// follow later changes. ICU answers an unknown identifier with a zone that behaves like GMT.
DayFormatter::DayFormatter(std::optional<std::string> zoneID) : parts_(std::make_unique<Parts>()) {
    std::unique_ptr<icu::TimeZone> zone(zoneID ? icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(*zoneID))
                                               : icu::TimeZone::createDefault());
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone it is given, hence the clone; the original is still
    // needed for the formatters below.
    parts_->calendar.reset(icu::Calendar::createInstance(zone->clone(), status));
    if (U_FAILURE(status)) parts_->calendar.reset();
    parts_->fullDate.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kFull));
    parts_->time.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    for (auto* format : {parts_->fullDate.get(), parts_->time.get()})
        if (format) format->setTimeZone(*zone);
    // ICU calls do nothing when handed a failed status, so without this reset a calendar failure
    // would also cost the relative formatter.
    status = U_ZERO_ERROR;
    // Standalone capitalisation: a heading starts a line ("Today", not "today").
    parts_->relative = std::make_unique<icu::RelativeDateTimeFormatter>(
        icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
    if (U_FAILURE(status)) parts_->relative.reset();
}

// Defined here because destroying the unique_ptr needs the complete Parts, which the header only
// declares.
DayFormatter::~DayFormatter() = default;

// Keeps just the latest formatter for each thread. When the locale or zone changes it is replaced,
// along with its remembered texts, while callers still holding the old one keep it alive through
// their shared_ptr. The result should stay on the thread that asked for it.
std::shared_ptr<const DayFormatter> DayFormatter::local() {
    struct Last {
        std::string locale;
        icu::UnicodeString zone;
        std::shared_ptr<const DayFormatter> formatter;
    };
    thread_local Last last;
    std::string locale = icu::Locale::getDefault().getName();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString zoneID;
    if (zone) zone->getID(zoneID);
    if (!last.formatter || last.locale != locale || last.zone != zoneID)
        last = {std::move(locale), zoneID, std::make_shared<const DayFormatter>()};
    return last.formatter;
}

// Tries the locale's word for a neighbouring day first, then the full date, then the ISO date.
// Days are compared by number in the zone, so a visit at 23:50 seen at 00:10 is yesterday's,
// though only twenty minutes old.
std::string DayFormatter::heading(Date date, Date now) const {
    icu::UnicodeString text;
    if (parts_->calendar && parts_->relative) {
        const auto day = parts_->dayNumber(date);
        const auto today = parts_->dayNumber(now);
        if (day && today && *day - *today >= -1 && *day - *today <= 1) {
            const std::pair<int32_t, int32_t> key{*day, *today};
            if (auto found = parts_->relativeHeadings.find(key); found != parts_->relativeHeadings.end())
                return found->second;
            static constexpr UDateDirection kDirections[] = {UDAT_DIRECTION_LAST, UDAT_DIRECTION_THIS,
                                                             UDAT_DIRECTION_NEXT};
            UErrorCode status = U_ZERO_ERROR;
            // The difference of -1, 0 or 1 is shifted to index 0, 1 or 2: yesterday gives -1 + 1 =
            // 0, the "last" direction.
            parts_->relative->format(kDirections[*day - *today + 1], UDAT_ABSOLUTE_DAY, text, status);
            if (U_FAILURE(status)) {
                // ICU appends to the string it is given, so any leftover would end up in front of
                // the full date formatted below.
                text.remove();
            } else {
                std::string out;
                text.toUTF8String(out);
                Parts::makeRoom(parts_->relativeHeadings);
                parts_->relativeHeadings.emplace(key, out);
                return out;
            }
        }
    }
    if (!parts_->fullDate) return formatISO8601(date).substr(0, 10);
    // The full date names the day in the calendar's zone, so the day's number stands for it.
    const auto day = parts_->calendar ? parts_->dayNumber(date) : std::nullopt;
    // Visits on the same day share one entry, whatever their time. Without a day number the date
    // is formatted each time and not remembered.
    if (day)
        if (auto found = parts_->fullDates.find(*day); found != parts_->fullDates.end()) return found->second;
    parts_->fullDate->format(static_cast<UDate>(millisecondsSince1970(date)), text);
    std::string out;
    text.toUTF8String(out);
    if (day) {
        Parts::makeRoom(parts_->fullDates);
        parts_->fullDates.emplace(*day, out);
    }
    return out;
}

std::string DayFormatter::shortTime(Date date) const {
    // In the ISO text the date takes ten characters and the separator one, so the five from index
    // 11 are the hours and minutes.
    if (!parts_->time) return formatISO8601(date).substr(11, 5);
    const int64_t ms = millisecondsSince1970(date);
    // The key is the exact millisecond, so two visits within the same minute have separate entries
    // even when their text is equal.
    if (auto found = parts_->times.find(ms); found != parts_->times.end()) return found->second;
    icu::UnicodeString text;
    parts_->time->format(static_cast<UDate>(ms), text);
    std::string out;
    text.toUTF8String(out);
    Parts::makeRoom(parts_->times);
    parts_->times.emplace(ms, out);
    return out;
}

}  // namespace quarn
