/*
 * Checks the text made for counts, file sizes, relative ages, day headings and clock times, along
 * with the filling of format strings. Results depend on ICU's process-wide default locale and time
 * zone, so tests that compare localised text set these first and restore them on exit. Many cases
 * switch locale, style, zone or day and then return to an earlier setting, so that a formatter or
 * answer kept from before shows up as wrong text. One test also runs the formatting on several
 * threads and compares the result with a single-threaded run.
 */
#include "base/LocaleFormat.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace quarn;

namespace {

// Sets ICU's default locale for a test and puts the previous one back when the
// test ends, also when it stops early.
class DefaultLocale {
public:
    // The initializer saves the old default before the body replaces it; the other way round there
    // would be nothing to restore.
    explicit DefaultLocale(const char* name) : previous_(icu::Locale::getDefault()) { set(name); }
    ~DefaultLocale() {
        // ICU functions do nothing when handed a status that already holds a failure, so it must
        // start as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }
    // A copy would restore the locale a second time, at the end of its own lifetime, possibly in
    // the middle of a test.
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

    // May be called repeatedly within a test. It leaves previous_ alone, so the destructor still
    // returns to the locale from before the first change.
    void set(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }

private:
    icu::Locale previous_;
};

}  // namespace

TEST(LocaleFormat, FillFormatTakesTheArgumentsInOrder) {
    struct Case {
        const char* format;
        std::initializer_list<std::string> args;
        const char* expected;
    };
    // Arguments are text already, so %d and %s are filled alike and %% yields one percent sign. In
    // "100% sure %" the first sign is followed by a space and the last by nothing, so neither is a
    // placeholder.
    const Case cases[] = {
        {"Removed %d data records and %d history entries for %s.", {"2", "3", "example.com"},
         "Removed 2 data records and 3 history entries for example.com."},
        {"%s — %d%%", {"Zoom", "110"}, "Zoom — 110%"},
        {"Imported %s", {"Jan 1, 2026"}, "Imported Jan 1, 2026"},
        // An argument holding a placeholder is not filled again.
        {"%s and %s", {"%s", "b"}, "%s and b"},
        // Missing arguments leave their placeholders; a lone % stays.
        {"%d of %d", {"1"}, "1 of %d"},
        {"100% sure %", {}, "100% sure %"},
    };
    for (const auto& c : cases) EXPECT_EQ(fillFormat(c.format, c.args), c.expected) << c.format;
}

TEST(LocaleFormat, CountsAndDatesAreWritten) {
    // No locale is set in this test, so the counts are single digits that need no group separator.
    EXPECT_EQ(formatCount(0), "0");
    EXPECT_EQ(formatCount(7), "7");
    // 2026-01-01T12:00:00Z is the first of January wherever the tests run.
    const std::string day = formatAbbreviatedDate(Date{std::chrono::seconds(1'767'268'800)});
    EXPECT_NE(day.find("2026"), std::string::npos) << day;
    EXPECT_EQ(day.find(':'), std::string::npos) << "no time: " << day;
}

TEST(LocaleFormat, FileSizesInDecimalUnits) {
    DefaultLocale locale("en_US");
    // Units step by 1000, with one decimal from kB upwards. The unit is chosen with rounding in
    // mind: 999,949 is 999.949 kB and rounds to 999.9, while 999,950 would round to 1,000.0 kB and
    // so moves up to 1.0 MB. Negative sizes read as zero, one byte takes the singular, and PB
    // absorbs the largest int64_t, about 9,223.37 PB.
    const std::pair<int64_t, const char*> cases[] = {
        {-1, "0 bytes"},
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1'000, "1.0 kB"},
        {1'500, "1.5 kB"},
        {999'949, "999.9 kB"},
        {999'950, "1.0 MB"},  // never "1,000.0 kB"
        {12'345'678, "12.3 MB"},
        {5'000'000'000, "5.0 GB"},
        {2'500'000'000'000, "2.5 TB"},
        {std::numeric_limits<int64_t>::max(), "9,223.4 PB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(formatFileSize(bytes), text) << bytes;

    // Digits and separators follow the locale.
    locale.set("de_DE");
    EXPECT_EQ(formatFileSize(1'500'000), "1,5 MB");
}

TEST(LocaleFormat, RelativeDatesInTheLargestWholeUnit) {
    using namespace std::chrono_literals;
    DefaultLocale locale("en_US");
    const Date now{std::chrono::seconds(1'767'268'800)};
    // The age is cut down to whole units, not rounded: 2 h 10 min is 2 hours, 90 s is 1 minute and
    // 9 days is one week. A single day, week or year gets its named form, such as "last week",
    // while a single minute stays "1 minute ago".
    struct Case {
        Date::duration offset;
        RelativeDateStyle style;
        const char* text;
    } cases[] = {
        {-2h - 10min, RelativeDateStyle::full, "2 hours ago"},
        {-2h, RelativeDateStyle::abbreviated, "2 hr. ago"},
        {-25h, RelativeDateStyle::full, "yesterday"},
        {3h, RelativeDateStyle::full, "in 3 hours"},
        {-3 * 24h, RelativeDateStyle::full, "3 days ago"},
        {-9 * 24h, RelativeDateStyle::full, "last week"},
        {-90s, RelativeDateStyle::full, "1 minute ago"},
        {-400 * 24h, RelativeDateStyle::full, "last year"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatRelativeDate(now + c.offset, now, c.style), c.text) << c.offset.count();
    locale.set("de_DE");
    // Leaving out the style gives the full form.
    EXPECT_EQ(formatRelativeDate(now - 2h, now), "vor 2 Stunden");
}

TEST(LocaleFormat, RelativeDatesUseNamedFormsAndFullUnits) {
    DefaultLocale locale("en_US");
    using namespace std::chrono;
    const Date now = Date(seconds(1'800'000'000));
    // Cutting down holds just short of the next unit as well: 3 h 59 min is still 3 hours. 15 days
    // are 2 whole weeks and 800 days are 2 whole years, and a difference of zero reads "now".
    const std::pair<Date, const char*> cases[] = {
        {now, "now"},
        {now - seconds(20), "20 seconds ago"},
        {now - minutes(1), "1 minute ago"},
        {now - hours(3) - minutes(59), "3 hours ago"},
        {now - hours(24), "yesterday"},
        {now - hours(24 * 3), "3 days ago"},
        {now - hours(24 * 15), "2 weeks ago"},
        {now - hours(24 * 800), "2 years ago"},
        {now + hours(2), "in 2 hours"},
    };
    for (const auto& [date, text] : cases) EXPECT_EQ(formatRelativeDate(date, now), text) << text;
}

// Counts and ages are written by formatters kept from earlier calls: each must
// still be the current locale's, and the styles must not stand in for each other.
TEST(LocaleFormat, KeptFormattersFollowTheLocaleAndStyle) {
    using namespace std::chrono_literals;
    DefaultLocale locale("en_US");
    const Date now{std::chrono::seconds(1'767'268'800)};
    struct Case {
        const char* locale;
        const char* count;
        const char* full;
        const char* abbreviated;
    };
    // The last two rows repeat the first two, so each of these locales is asked for again after
    // others have been in use. French groups digits with the narrow no-break space U+202F and puts
    // U+00A0 before its short unit.
    const Case cases[] = {
        {"en_US", "1,234,567", "2 hours ago", "2 hr. ago"},
        {"de_DE", "1.234.567", "vor 2 Stunden", "vor 2 Std."},
        {"fr_FR", "1\u202f234\u202f567", "il y a 2 heures", "il y a 2\u00a0h"},
        {"en_US", "1,234,567", "2 hours ago", "2 hr. ago"},
        {"de_DE", "1.234.567", "vor 2 Stunden", "vor 2 Std."},
    };
    // In turn, and again with the styles asked the other way round.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            locale.set(c.locale);
            // Round 0 asks for the full style first and round 1 for the abbreviated one, so either
            // style gets to follow the other right after a locale change.
            const std::string first = formatRelativeDate(
                now - 2h, now, round == 0 ? RelativeDateStyle::full : RelativeDateStyle::abbreviated);
            const std::string second = formatRelativeDate(
                now - 2h, now, round == 0 ? RelativeDateStyle::abbreviated : RelativeDateStyle::full);
            // Undoes the swap: in round 1 the second answer is the full text.
            EXPECT_EQ(round == 0 ? first : second, c.full) << c.locale << " round " << round;
            EXPECT_EQ(round == 0 ? second : first, c.abbreviated) << c.locale << " round " << round;
            EXPECT_EQ(formatCount(1'234'567), c.count) << c.locale << " round " << round;
        }
    }
}

TEST(LocaleFormat, ThreadsWriteCountsAndAgesAtOnce) {
    using namespace std::chrono_literals;
    // Set before any thread starts and left alone until all have finished, because the default
    // locale is shared by the whole process.
    DefaultLocale locale("en_US");
    const Date now{std::chrono::seconds(1'767'268'800)};
    // For i = 1 this writes the count 1001, an age of 2 hours and one of 2 minutes, so each row
    // mixes counts with both styles.
    auto write = [&](int i) {
        return formatCount(1000 + i) + "|" + formatRelativeDate(now - (i + 1) * 1h, now) + "|" +
               formatRelativeDate(now - (i + 1) * 1min, now, RelativeDateStyle::abbreviated);
    };
    constexpr int kRows = 300;
    std::vector<std::string> expected;
    for (int i = 0; i < kRows; ++i) expected.push_back(write(i));
    // Pins one row to literal text; otherwise a mistake common to all runs would go unnoticed.
    EXPECT_EQ(expected[1], "1,001|2 hours ago|2 min. ago");
    // Sized before the threads start, so the references they take stay valid. Each thread appends
    // to its own vector and needs no lock for it.
    std::vector<std::vector<std::string>> written(4);
    {
        // The enclosing block matters: leaving it destroys the jthreads, which joins them, so all
        // rows are complete before they are compared.
        std::vector<std::jthread> threads;
        for (auto& rows : written)
            threads.emplace_back([&rows, &write] {
                for (int i = 0; i < kRows; ++i) rows.push_back(write(i));
            });
    }
    for (const auto& rows : written) EXPECT_EQ(rows, expected);
}

TEST(DayFormatter, HeadingsFollowTheZonesMidnight) {
    DefaultLocale locale("en_US");
    {
        const DayFormatter berlin("Europe/Berlin");
        // 00:30 on Thursday the 17th in Berlin.
        const Date now = *parseISO8601("2026-12-16T23:30:00Z");
        struct Case {
            const char* visit;
            const char* heading;
        };
        // Berlin is an hour ahead of UTC in December, so its 17th begins at 23:00Z on the 16th.
        // 22:59:59Z on the 15th is still the 15th there, two days back, and so gets its full date.
        const Case cases[] = {
            {"2026-12-16T23:00:00Z", "Today"},  // 00:00 in Berlin
            {"2026-12-16T22:59:59Z", "Yesterday"},  // 23:59:59 the day before
            {"2026-12-16T00:00:00Z", "Yesterday"},
            {"2026-12-15T22:59:59Z", "Tuesday, December 15, 2026"},
            {"2026-12-17T23:00:00Z", "Tomorrow"},
            {"2025-12-31T12:00:00Z", "Wednesday, December 31, 2025"},
        };
        for (const auto& c : cases) EXPECT_EQ(berlin.heading(*parseISO8601(c.visit), now), c.heading) << c.visit;

        // The same moments read in another zone fall on other days.
        const DayFormatter newYork("America/New_York");
        // New York is five hours behind UTC, so now is 18:30 on the 16th there. 23:00Z is 18:00
        // that same day, and 04:59:59Z is 23:59:59 on the 15th.
        EXPECT_EQ(newYork.heading(*parseISO8601("2026-12-16T23:00:00Z"), now), "Today");
        EXPECT_EQ(newYork.heading(*parseISO8601("2026-12-16T04:59:59Z"), now), "Yesterday");
        // A narrow no-break space, U+202F, stands before PM; an ordinary space here would not
        // match.
        EXPECT_EQ(berlin.shortTime(*parseISO8601("2026-12-16T22:59:00Z")), "11:59\u202fPM");
        EXPECT_EQ(newYork.shortTime(*parseISO8601("2026-12-16T22:59:00Z")), "5:59\u202fPM");
    }
}

// One formatter serves every reload of a panel, so what it answered for one
// moment must not stick once the day it is seen from has moved on.
TEST(DayFormatter, AnswersFollowTheDayTheyAreSeenFrom) {
    DefaultLocale locale("en_US");
    {
        const DayFormatter berlin("Europe/Berlin");
        const Date visit = *parseISO8601("2026-12-16T12:00:00Z");
        // The last millisecond of the 16th in Berlin; the milliseconds are added to the parsed
        // whole second.
        const Date later = *parseISO8601("2026-12-16T22:59:59Z") + std::chrono::milliseconds(999);
        struct Case {
            const char* now;
            const char* heading;
        };
        // Asked in turn, then all again: the second round reads what the first kept.
        const Case cases[] = {
            {"2026-12-16T13:00:00Z", "Today"},
            {"2026-12-16T23:30:00Z", "Yesterday"},
            {"2026-12-17T23:30:00Z", "Wednesday, December 16, 2026"},
            {"2026-12-15T12:00:00Z", "Tomorrow"},
        };
        for (int round = 0; round < 2; ++round)
            for (const auto& c : cases)
                EXPECT_EQ(berlin.heading(visit, *parseISO8601(c.now)), c.heading) << c.now << " round " << round;
        // A millisecond apart, on either side of midnight in Berlin.
        const Date midnight = later + std::chrono::milliseconds(1);
        // Repeated so that an answer kept for one of the two moments would be caught if it were
        // given for its neighbour.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(berlin.heading(later, *parseISO8601("2026-12-16T23:30:00Z")), "Yesterday");
            EXPECT_EQ(berlin.heading(midnight, *parseISO8601("2026-12-16T23:30:00Z")), "Today");
            EXPECT_EQ(berlin.shortTime(later), "11:59\u202fPM");
            EXPECT_EQ(berlin.shortTime(midnight), "12:00\u202fAM");
        }
    }
}

// The shared formatter keeps what it formatted, so it must be replaced as soon
// as the locale or the local zone it was built for changes.
TEST(DayFormatter, TheSharedOneFollowsTheLocaleAndTheLocalZone) {
    DefaultLocale locale("en_US");
    // createDefault returns a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<icu::TimeZone> previousZone(icu::TimeZone::createDefault());
    struct RestoreZone {
        icu::TimeZone* zone;
        // Runs before previousZone is destroyed, because restore is declared after it; swapping
        // the declarations would leave this pointer dangling.
        ~RestoreZone() { icu::TimeZone::setDefault(*zone); }
    } restore{previousZone.get()};

    const Date moment = *parseISO8601("2026-12-16T22:59:00Z");
    struct Case {
        const char* locale;
        const char* zone;
        const char* today;
        const char* time;
    };
    // Each row changes just one thing from the row before: zone, locale, zone, then locale. A
    // formatter that watched only one of the two would therefore fail. The moment is 23:59 in
    // Berlin and 17:59 in New York.
    const Case cases[] = {
        {"en_US", "Europe/Berlin", "Today", "11:59\u202fPM"},
        {"en_US", "America/New_York", "Today", "5:59\u202fPM"},
        {"de_DE", "America/New_York", "Heute", "17:59"},
        {"de_DE", "Europe/Berlin", "Heute", "23:59"},
        {"en_US", "Europe/Berlin", "Today", "11:59\u202fPM"},
    };
    for (const auto& c : cases) {
        locale.set(c.locale);
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(c.zone)));
        // ICU keeps its own copy, so zone may be freed at the end of each pass.
        icu::TimeZone::setDefault(*zone);
        const auto shared = DayFormatter::local();
        // Asked twice without a change between, it is the same one.
        EXPECT_EQ(DayFormatter::local(), shared) << c.locale << " " << c.zone;
        // Seen from itself the moment is always today, so only the language of the word can vary.
        EXPECT_EQ(shared->heading(moment, moment), c.today) << c.locale << " " << c.zone;
        EXPECT_EQ(shared->shortTime(moment), c.time) << c.locale << " " << c.zone;
    }
}
