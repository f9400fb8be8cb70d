/*
 * Checks how dates become text, millisecond numbers and JSON, and back. The ISO 8601 form keeps
 * whole seconds only, while the millisecond form keeps fractions. Records don't name a form
 * themselves: their date fields follow a current style, which encodeJson and decodeJson set for
 * one call and a scope object sets for a block, and which must be back to its former value
 * afterwards.
 */
#include "base/Dates.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono;

// The extra part is added even before 1970, so at(-1, 500ms) is half a second before the epoch,
// not one and a half.
Date at(int64_t secondsSince1970, milliseconds extra = 0ms) {
    return Date(seconds(secondsSince1970)) + extra;
}

TEST(Dates, FormatsWholeSecondsUTC) {
    struct Case {
        Date date;
        const char* text;
    };
    // The last case shows that dropping the fraction rounds down: -0.5 s belongs to second -1 and
    // prints 23:59:59, where cutting toward zero would print midnight.
    for (const auto& c : std::initializer_list<Case>{
             {at(0), "1970-01-01T00:00:00Z"},
             {at(1797390911), "2026-12-16T03:15:11Z"},
             {at(1797390911, 999ms), "2026-12-16T03:15:11Z"},  // the fraction is dropped, not rounded
             {at(951782400), "2000-02-29T00:00:00Z"},
             {at(-1, 500ms), "1969-12-31T23:59:59Z"},
         })
        EXPECT_EQ(formatISO8601(c.date), c.text);
}

TEST(Dates, ParsesOnlyWholeSecondISO8601) {
    struct Case {
        const char* text;
        std::optional<int64_t> seconds;
    };
    // Offsets are taken off to reach UTC: 04:15:11+01:00 and 22:45:11-04:30 of the day before both
    // mean 03:15:11Z. Fields are range-checked against the calendar, so 29 February passes for
    // 2000 and fails for 2026.
    for (const auto& c : std::initializer_list<Case>{
             {"2026-12-16T03:15:11Z", 1797390911},
             {"1970-01-01T00:00:00Z", 0},
             {"2026-12-16T04:15:11+01:00", 1797390911},
             {"2026-12-15T22:45:11-04:30", 1797390911},
             {"2000-02-29T00:00:00Z", 951782400},
             {"2026-12-16T03:15:11.000Z", std::nullopt},  // fractions are refused
             {"2026-12-16T03:15:11.5Z", std::nullopt},
             {"2026-12-16T03:15:11", std::nullopt},
             {"2026-12-16T03:15:11z", std::nullopt},
             {"2026-12-16 03:15:11Z", std::nullopt},
             {"2026-12-16T03:15:11Z ", std::nullopt},
             {"2026-12-16T03:15Z", std::nullopt},
             {"2026-12-16", std::nullopt},
             {"2026-12-16T03:15:11+0100", std::nullopt},
             {"2026-13-01T00:00:00Z", std::nullopt},
             {"2026-02-29T00:00:00Z", std::nullopt},
             {"2026-12-16T24:00:00Z", std::nullopt},
             {"2026-12-16T23:60:00Z", std::nullopt},
             {"2026-12-16T23:59:60Z", std::nullopt},
             {"+026-12-16T03:15:11Z", std::nullopt},
             {"3000-01-01T00:00:00Z", std::nullopt},  // beyond what Date holds
             {"", std::nullopt},
         }) {
        auto parsed = parseISO8601(c.text);
        if (c.seconds)
            EXPECT_EQ(parsed, at(*c.seconds)) << c.text;
        else
            EXPECT_EQ(parsed, std::nullopt) << c.text;
    }
}

TEST(Dates, MillisecondsSince1970) {
    EXPECT_EQ(millisecondsSince1970(at(1797390911, 123ms) + 999us), 1797390911123);
    // This date is half a millisecond before the epoch and must give -1, not 0: the conversion
    // rounds down on both sides of 1970.
    EXPECT_EQ(millisecondsSince1970(at(-1, 999ms) + 500us), -1);
    EXPECT_EQ(wholeSecondsSince1970(at(1797390911, 999ms)), 1797390911);
    EXPECT_EQ(dateFromMillisecondsSince1970(1797390911123.0), at(1797390911, 123ms));
    EXPECT_EQ(dateFromMillisecondsSince1970(1.5), Date(1500us));
    // NaN and values too large for Date yield no date, as neither can be converted to a tick
    // count.
    EXPECT_EQ(dateFromMillisecondsSince1970(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(dateFromMillisecondsSince1970(1e300), std::nullopt);
}

TEST(Dates, MillisecondStyleKeepsTheFraction) {
    struct Case {
        Date date;
        std::string written;
    } cases[] = {
        {at(1, 500ms), "1500"},
        {at(1, 500ms) + 500us, "1500.5"},
        {at(0) - 250us, "-0.25"},
        {at(1797390911, 250ms) + 125us, "1797390911250.125"},
    };
    // The fractions used are sums of powers of two, so a double holds them exactly and the round
    // trip can be compared for equality.
    for (const auto& c : cases) {
        Json j = MillisecondsDateCodec::encode(c.date);
        EXPECT_EQ(json::write(j), c.written);
        EXPECT_EQ(MillisecondsDateCodec::decode(j), c.date) << c.written;
    }
    // A whole number of milliseconds must be stored as a JSON integer, so that it is written as
    // 1500 without a decimal point.
    EXPECT_TRUE(MillisecondsDateCodec::encode(at(1, 500ms)).is_number_integer());
}

// A record that names no codec for its dates, so its JSON depends on the style in force when it is
// read or written. An empty `until` leaves its key out, as the expected texts below show.
struct Event {
    Date when;
    std::optional<Date> until;

    static Event fromJson(const Json& j) {
        return {json::required<Date>(j, "when"), json::optional<Date>(j, "until")};
    }
    Json toJson() const {
        Json j = Json::object();
        json::put(j, "when", when);
        json::put(j, "until", until);
        return j;
    }
    bool operator==(const Event&) const = default;
};

TEST(Dates, RecordsTakeTheDateStyleOfTheirEncoder) {
    Event e{at(1797390911, 250ms), std::nullopt};
    // The 250 ms are lost in this style, while the next line keeps them.
    EXPECT_EQ(json::write(encodeJson(e, DateStyle::iso8601)), R"({"when":"2026-12-16T03:15:11Z"})");
    EXPECT_EQ(json::write(encodeJson(e, DateStyle::millisecondsSince1970)), R"({"when":1797390911250})");

    EXPECT_EQ(decodeJson<Event>(json::parse(R"({"when":1797390911250.5})"), DateStyle::millisecondsSince1970).when,
              at(1797390911, 250ms) + 500us);
    EXPECT_EQ(decodeJson<Event>(json::parse(R"({"when":1797390911250})"), DateStyle::millisecondsSince1970).when,
              at(1797390911, 250ms));
    // The styles don't stand in for each other: text is refused where milliseconds are expected,
    // and a number where ISO 8601 is.
    EXPECT_THROW(decodeJson<Event>(json::parse(R"({"when":"2026-12-16T03:15:11Z"})"),
                                   DateStyle::millisecondsSince1970),
                 JsonError);
    EXPECT_THROW(decodeJson<Event>(json::parse(R"({"when":true})"), DateStyle::millisecondsSince1970), JsonError);
    EXPECT_THROW(decodeJson<Event>(json::parse(R"({"when":1797390911250})"), DateStyle::iso8601), JsonError);
    // Caught by hand because the message matters too: it has to name the field and quote the
    // refused text.
    try {
        decodeJson<Event>(json::parse(R"({"when":"2026-12-16T03:15:11.5Z"})"), DateStyle::iso8601);
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(std::string(e.what()), "when: not an ISO 8601 date in whole seconds: \"2026-12-16T03:15:11.5Z\"");
    }
    // The style is restored after each call; the default is ISO 8601.
    EXPECT_EQ(currentDateStyle(), DateStyle::iso8601);
}

TEST(Dates, ExplicitCodecsIgnoreTheCurrentStyle) {
    // Only "c" follows this scope. "a" and "b" name their codecs and keep their form whatever the
    // style is.
    DateStyleScope scope(DateStyle::millisecondsSince1970);
    Json j = Json::object();
    json::put<Date, ISO8601DateCodec>(j, "a", at(0));
    json::put<Date, MillisecondsDateCodec>(j, "b", at(1));
    json::put(j, "c", at(2));
    EXPECT_EQ(json::write(j), R"({"a":"1970-01-01T00:00:00Z","b":1000,"c":2000})");
    // The outer parentheses keep the macro from splitting its arguments at the comma between the
    // template parameters.
    EXPECT_EQ((json::required<Date, ISO8601DateCodec>(j, "a")), at(0));
    {
        DateStyleScope inner(DateStyle::iso8601);
        EXPECT_EQ(currentDateStyle(), DateStyle::iso8601);
    }
    // Leaving the inner block must bring back the outer scope's style, not the ISO 8601 default.
    EXPECT_EQ(currentDateStyle(), DateStyle::millisecondsSince1970);
}

}  // namespace
}  // namespace quarn
