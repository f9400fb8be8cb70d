#include "base/LocaleFormat.hpp"

#include <unicode/datefmt.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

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

}  // namespace quarn
