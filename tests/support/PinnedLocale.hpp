#pragma once

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace quarn::test {

// Pins ICU's default locale and time zone for the life of the object, so that
// formatted dates and names read the same on every machine.
class PinnedLocale {
public:
    explicit PinnedLocale(const char* locale = "en_US", const char* zone = "UTC")
        : previousLocale_(icu::Locale::getDefault()), previousZone_(icu::TimeZone::createDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
    ~PinnedLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previousLocale_, status);
        icu::TimeZone::adoptDefault(previousZone_.release());
    }
    PinnedLocale(const PinnedLocale&) = delete;
    PinnedLocale& operator=(const PinnedLocale&) = delete;

private:
    icu::Locale previousLocale_;
    std::unique_ptr<icu::TimeZone> previousZone_;
};

}  // namespace quarn::test
