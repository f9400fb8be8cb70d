/*
 * Checks how JSON text becomes typed records and how records become text again. A small
 * enumeration and two record types, one nested in the other, supply the conversions. One valid
 * document is decoded as it stands, then a parameterised test changes one value at a time and
 * compares the exact error. Later tests write a record out, compare the text and decode it again,
 * and the rest probe the parser's limits, string escaping, values that have no JSON form and the
 * enumeration's text table.
 */
#include "base/Json.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarn {
namespace {

enum class Mode { system, light, dark };
constexpr EnumCase<Mode> kModeCases[] = {{Mode::system, "system"}, {Mode::light, "light"}, {Mode::dark, "dark"}};
// The argument's value is ignored; its type alone selects this overload. It has to stay in Mode's
// own namespace, because templates in a header included earlier can find it only through
// argument-dependent lookup.
constexpr std::span<const EnumCase<Mode>> enumCases(Mode) {
    return kModeCases;
}

struct Inner {
    bool flag = false;
    std::optional<std::string> note;

    static Inner fromJson(const Json& j) {
        Inner i;
        // A failed read throws, so a half-filled record never reaches the caller. When Inner is
        // read as part of Sample, the error path gains the outer key, as in "inner.flag".
        i.flag = json::required<bool>(j, "flag");
        i.note = json::optional<std::string>(j, "note");
        return i;
    }
    Json toJson() const {
        Json j = Json::object();
        json::put(j, "flag", flag);
        // An empty note leaves its key out instead of writing null, so Inner{true, nullopt}
        // becomes {"flag":true}.
        json::put(j, "note", note);
        return j;
    }
    // Compares member by member, which lets the tests check whole records. A new field must also
    // be added to fromJson and toJson, or the round trip drops it.
    bool operator==(const Inner&) const = default;
};

struct Sample {
    int count = 0;
    int64_t big = 0;
    // The field's type sets the accepted range: 65535 is read, while 65536 and -1 are refused
    // rather than wrapped.
    uint16_t port = 0;
    double ratio = 0;
    bool on = false;
    std::string name;
    Mode mode = Mode::system;
    Uuid id;
    std::optional<int> limit;
    Inner inner;
    std::vector<Inner> items;
    std::map<std::string, int> counts;

    static Sample fromJson(const Json& j) {
        Sample s;
        s.count = json::required<int>(j, "count");
        s.big = json::required<int64_t>(j, "big");
        s.port = json::required<uint16_t>(j, "port");
        s.ratio = json::required<double>(j, "ratio");
        s.on = json::required<bool>(j, "on");
        s.name = json::required<std::string>(j, "name");
        s.mode = json::required<Mode>(j, "mode");
        s.id = json::required<Uuid>(j, "id");
        s.limit = json::optional<int>(j, "limit");
        s.inner = json::required<Inner>(j, "inner");
        s.items = json::required<std::vector<Inner>>(j, "items");
        s.counts = json::required<std::map<std::string, int>>(j, "counts");
        return s;
    }
    Json toJson() const {
        Json j = Json::object();
        // The order of these calls does not show in the text, since keys come out sorted: "big" is
        // put second but written first.
        json::put(j, "count", count);
        json::put(j, "big", big);
        json::put(j, "port", port);
        json::put(j, "ratio", ratio);
        json::put(j, "on", on);
        json::put(j, "name", name);
        json::put(j, "mode", mode);
        json::put(j, "id", id);
        json::put(j, "limit", limit);
        json::put(j, "inner", inner);
        json::put(j, "items", items);
        json::put(j, "counts", counts);
        return j;
    }
    bool operator==(const Sample&) const = default;
};

// The inner object has no note and "unknownKey" matches no field, so even the unchanged text
// covers an absent optional and a skipped key. The field cases below point into this text by key
// and index, so renaming or reordering its parts affects them too.
const char* kValidSample = R"({
    "count": 3, "big": 9007199254740993, "port": 8080, "ratio": 0.25, "on": true, "name": "a/b é",
    "mode": "light", "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "limit": 7,
    "inner": {"flag": true}, "items": [{"flag": false}, {"flag": true, "note": "n"}],
    "counts": {"a": 1, "b": 2}, "unknownKey": [1, 2, 3]
})";

TEST(Json, DecodesAValidRecordAndIgnoresUnknownKeys) {
    auto s = Sample::fromJson(json::parse(kValidSample));
    EXPECT_EQ(s.count, 3);
    // This is 2^53 + 1, which a double cannot hold; a detour through floating point would give
    // 9007199254740992.
    EXPECT_EQ(s.big, 9007199254740993);
    EXPECT_EQ(s.port, 8080);
    EXPECT_EQ(s.ratio, 0.25);
    EXPECT_TRUE(s.on);
    EXPECT_EQ(s.name, "a/b é");
    EXPECT_EQ(s.mode, Mode::light);
    // The sample spells the id in lower case; toString gives upper case, so letter case is not
    // kept from the input.
    EXPECT_EQ(s.id.toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(s.limit, 7);
    EXPECT_EQ(s.inner, (Inner{true, std::nullopt}));
    EXPECT_EQ(s.items, (std::vector<Inner>{{false, std::nullopt}, {true, "n"}}));
    EXPECT_EQ(s.counts, (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
}

// Each case changes one value of the valid sample (by JSON pointer; a null
// replacement removes the key) and gives the expected outcome.
struct FieldCase {
    const char* pointer;
    const char* replacement;  // JSON text, or nullptr to remove
    const char* error;        // expected what(), or nullptr for success
};

class JsonFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(JsonFieldTest, ReadsStrictly) {
    const auto& c = GetParam();
    // Parsed afresh for each case, so one case's change cannot reach the next.
    Json doc = json::parse(kValidSample);
    Json::json_pointer ptr(c.pointer);
    // The text "null" stores a JSON null, while a null pointer takes the erase branch; the "/on"
    // and "/limit" cases use both. Assigning through the pointer also creates a missing key, which
    // "/inner/note" relies on because the sample has no note there.
    if (c.replacement)
        doc[ptr] = json::parse(c.replacement);
    else
        doc[ptr.parent_pointer()].erase(ptr.back());
    if (c.error) {
        try {
            Sample::fromJson(doc);
            // FAIL records the failure and returns from the test, so a wrongly accepted value is
            // not mistaken for the expected error.
            FAIL() << "decoded, expected: " << c.error;
        } catch (const JsonError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    } else {
        EXPECT_NO_THROW(Sample::fromJson(doc));
    }
}

// Limits are tested in pairs, the last accepted value and the first refused one: for an int field
// -2147483648 passes and 2147483648 fails. A float counts as an integer only without a fraction,
// so 3.0 passes and 1.5 fails. Expected paths use dots for keys and brackets for indexes, so the
// pointer /items/1/flag is reported as items[1].flag.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JsonFieldTest,
    testing::Values(
        // integers: no fractions, no booleans, no text; integral floats and ranges checked
        FieldCase{"/count", "1.5", "count: expected an integer, found 1.5"},
        FieldCase{"/count", "true", "count: expected an integer, found a boolean"},
        FieldCase{"/count", "\"3\"", "count: expected an integer, found a string"},
        FieldCase{"/count", "3.0", nullptr}, FieldCase{"/count", "-2147483648", nullptr},
        FieldCase{"/count", "2147483648", "count: integer out of range: 2147483648"},
        FieldCase{"/big", "9223372036854775807", nullptr},
        FieldCase{"/big", "9223372036854775808", "big: integer out of range: 9223372036854775808"},
        FieldCase{"/big", "1e300", "big: integer out of range: 1e+300"},
        FieldCase{"/port", "65535", nullptr}, FieldCase{"/port", "65536", "port: integer out of range: 65536"},
        FieldCase{"/port", "-1", "port: integer out of range: -1"},
        // doubles take any number but nothing else
        FieldCase{"/ratio", "2", nullptr}, FieldCase{"/ratio", "false", "ratio: expected a number, found a boolean"},
        // booleans are only true and false
        FieldCase{"/on", "1", "on: expected a boolean, found an integer"},
        FieldCase{"/on", "\"x\"", "on: expected a boolean, found a string"},
        FieldCase{"/on", "null", "on: missing"}, FieldCase{"/on", nullptr, "on: missing"},
        FieldCase{"/name", "5", "name: expected a string, found an integer"},
        // enumerations name a case exactly
        FieldCase{"/mode", "\"dark\"", nullptr}, FieldCase{"/mode", "\"Light\"", "mode: unknown value \"Light\""},
        FieldCase{"/mode", "1", "mode: expected a string, found an integer"},
        FieldCase{"/id", "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"", nullptr},
        FieldCase{"/id", "\"nope\"", "id: not a UUID: \"nope\""},
        // optionals: absent and null are both nothing, a wrong kind still fails
        FieldCase{"/limit", "null", nullptr}, FieldCase{"/limit", nullptr, nullptr},
        FieldCase{"/limit", "\"1\"", "limit: expected an integer, found a string"},
        // nested paths
        FieldCase{"/inner/flag", "0", "inner.flag: expected a boolean, found an integer"},
        FieldCase{"/inner", "[]", "inner: expected an object, found an array"},
        FieldCase{"/inner/note", "false", "inner.note: expected a string, found a boolean"},
        FieldCase{"/items/1/flag", "\"yes\"", "items[1].flag: expected a boolean, found a string"},
        FieldCase{"/items", "{}", "items: expected an array, found an object"},
        FieldCase{"/counts/a", "1.5", "counts.a: expected an integer, found 1.5"},
        FieldCase{"/counts", "[]", "counts: expected an object, found an array"}));

TEST(Json, RootOfTheWrongKindFailsWithoutAPath) {
    try {
        // The root has no key to name, so the message starts directly with "expected", without the
        // "path: " prefix the field cases show.
        Sample::fromJson(Json::array());
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(e.path(), "");
        EXPECT_EQ(std::string(e.what()), "expected an object, found an array");
    }
    // An optional forgives an absent key, not a container that is no object: looking up "x" in the
    // number 3 throws.
    EXPECT_THROW(json::optional<int>(Json(3), "x"), JsonError);
}

TEST(Json, WritesCompactSortedTextLeavingAbsentOptionalsOut) {
    Sample s = Sample::fromJson(json::parse(kValidSample));
    s.limit.reset();
    // A whole number makes the text show that a double keeps its ".0" and is not written as an
    // integer.
    s.ratio = 1.0;
    EXPECT_EQ(json::write(s.toJson()),
              R"({"big":9007199254740993,"count":3,"counts":{"a":1,"b":2},"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("inner":{"flag":true},"items":[{"flag":false},{"flag":true,"note":"n"}],"mode":"light",)"
              R"("name":"a/b é","on":true,"port":8080,"ratio":1.0})");
    // The dropped limit must come back as an empty optional for the two records to be equal.
    EXPECT_EQ(Sample::fromJson(json::parse(json::write(s.toJson()))), s);
}

TEST(Json, WritesStringsSensibly) {
    Json j = {{"text", "line\nquote\" slash/ é 漢 \x01"}};
    // Only what JSON requires is escaped: the newline, the quote and the control character. The
    // slash and the non-ASCII letters stay as they are.
    EXPECT_EQ(json::write(j), "{\"text\":\"line\\nquote\\\" slash/ é 漢 \\u0001\"}");
    // Invalid UTF-8 is replaced, not a reason to lose the whole file.
    EXPECT_EQ(json::write(Json("a\xff")), "\"a\xEF\xBF\xBD\"");
}

TEST(Json, NonFiniteNumbersAndUnnamedCasesCannotBeWritten) {
    // JSON has no notation for NaN or infinity, so encoding has to fail instead of producing text
    // that could not be read back as the same number.
    EXPECT_THROW(json::encode(std::numeric_limits<double>::quiet_NaN()), JsonError);
    EXPECT_THROW(json::encode(std::numeric_limits<double>::infinity()), JsonError);
    // 42 matches no entry of kModeCases, so there is no text to write for it.
    EXPECT_THROW(json::encode(static_cast<Mode>(42)), JsonError);
}

TEST(Json, ParseIsStrict) {
    for (const char* bad : {"", "{", "{\"a\":1,}", "// c\n{}", "{'a':1}", "[1] x", "nan"})
        EXPECT_THROW(json::parse(bad), JsonError) << bad;
    EXPECT_EQ(json::parse(" {\"a\" : [1, 2.5, null]} "), (Json{{"a", {1, 2.5, nullptr}}}));
}

// `depth` arrays (or objects) inside each other around a number.
std::string nested(int depth, bool objects) {
    std::string text;
    // A depth of 2 gives [[1]] or {"a":{"a":1}}, so depth counts the containers and not the number
    // inside.
    for (int i = 0; i < depth; ++i) text += objects ? "{\"a\":" : "[";
    text += "1";
    text.append(static_cast<size_t>(depth), objects ? '}' : ']');
    return text;
}

TEST(Json, ParseRefusesNumbersBeyondADouble) {
    // The largest finite double is about 1.8e308. Numbers past it are refused at the root and
    // inside containers alike, instead of turning into infinity.
    for (const char* text : {"1e400", "-1e400", "[1.5e309]", R"({"zoom":1e400})"})
        EXPECT_THROW(json::parse(text), JsonError) << text;
    EXPECT_EQ(json::parse("[1e308]"), Json::array({1e308}));
}

TEST(Json, ParseRefusesNestingBeyondTheLimit) {
    for (bool objects : {false, true}) {
        // The limit is inclusive: exactly kMaxDepth levels parse and one more fails, for arrays
        // and objects alike.
        EXPECT_NO_THROW(json::parse(nested(json::kMaxDepth, objects))) << objects;
        for (int depth : {json::kMaxDepth + 1, 100000})
            EXPECT_THROW(json::parse(nested(depth, objects)), JsonError) << depth << " " << objects;
    }
    // Brackets inside strings are text, escaped quotes included.
    const std::string deepText = "\"" + std::string(100000, '[') + "\\\"{\"";
    // The parsed string holds 100000 brackets, one quote and one brace, hence 100002; the
    // backslash only escapes the quote and is not counted.
    EXPECT_EQ(json::parse("[" + deepText + "]").at(0).get<std::string>().size(), 100002u);
}

TEST(Json, EnumTextTable) {
    EXPECT_EQ(enumText(Mode::dark), "dark");
    EXPECT_EQ(enumFromText<Mode>("light"), Mode::light);
    // Matching is case-sensitive, and a miss gives an empty optional here, whereas reading a
    // record field with such text throws.
    EXPECT_EQ(enumFromText<Mode>("LIGHT"), std::nullopt);
    EXPECT_EQ(enumFromText<Mode>(""), std::nullopt);
    EXPECT_EQ(allEnumCases<Mode>().size(), 3u);
    EXPECT_EQ(allEnumCases<Mode>().front().value, Mode::system);
}

}  // namespace
}  // namespace quarn
