#include "base/LocaleFormat.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

namespace quarn {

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
        out += format[i];
    }
    return out;
}

std::string formatCount(int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(status));
    if (U_FAILURE(status) || !format) return std::to_string(value);
    icu::UnicodeString text;
    format->format(value, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string formatFileSize(int64_t bytes) {
    namespace number = icu::number;
    bytes = std::max<int64_t>(bytes, 0);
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

std::string formatRelativeDate(Date date, Date now) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status) || !calendar) return formatAbbreviatedDate(date);
    calendar->setTime(static_cast<UDate>(millisecondsSince1970(now)), status);
    const UDate target = static_cast<UDate>(millisecondsSince1970(date));
    struct Field {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    static constexpr Field fields[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},   {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    // fieldDifference moves the calendar on by what it counts, so each field
    // counts what the larger ones left over.
    double offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const auto& each : fields) {
        const int32_t difference = calendar->fieldDifference(target, each.field, status);
        if (U_FAILURE(status)) return formatAbbreviatedDate(date);
        if (difference != 0) {
            offset = difference;
            unit = each.unit;
            break;
        }
    }
    icu::UnicodeString text;
    formatter.format(offset, unit, text, status);
    if (U_FAILURE(status)) return formatAbbreviatedDate(date);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace quarn
