/*
 * Pins down the JSON bytes of the sync payloads and how strictly those bytes are read back.
 * Records go through syncPayloadEncoder and are compared with literal text, and text goes through
 * syncPayloadDecoder and is compared with records or with an expected refusal. Both report failure
 * in their result instead of throwing, so a helper or test must check a result before it
 * dereferences it. Further tests cover storage in a SyncDatabase, conversion to and from Bookmark,
 * the defaults of new records, and the agreement of the direct DeviceTabs reader with the reader
 * that goes through a JSON document.
 */
#include "sync/BookmarkSyncItem.hpp"
#include "sync/DeviceTabs.hpp"
#include "sync/FavoriteItem.hpp"
#include "sync/HandoffItem.hpp"
#include "sync/HistorySyncItem.hpp"
#include "sync/ReadingItem.hpp"
#include "sync/SearchHistoryItem.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadDecoder.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedPreferences.hpp"

#include "base/Text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

namespace quarn {
namespace {

using namespace std::chrono_literals;

// Taking nanoseconds lets callers pass 2s, 1500ms or 100us, since coarser durations convert to
// nanoseconds implicitly and without loss.
constexpr Date at(std::chrono::nanoseconds sinceEpoch) { return Date(sinceEpoch); }

// Writes the value as `text` and reads `text` back as the same value.
template <typename T>
void expectForm(const T& value, const std::string& text) {
    auto bytes = syncPayloadEncoder.encode(value);
    // A failed ASSERT returns from this helper only, so the calling test goes on with its next
    // record. It also keeps the dereference below away from a result that holds an error.
    ASSERT_TRUE(bytes) << bytes.error().what();
    EXPECT_EQ(*bytes, text);
    // Decodes the expected literal, not the bytes just produced, so a fault in writing can't hide
    // or cause one in reading.
    auto back = syncPayloadDecoder.decode<T>(text);
    ASSERT_TRUE(back) << back.error().what();
    EXPECT_TRUE(*back == value) << text;
}

// The keys come out in alphabetical order whatever the order of the struct's fields: the first
// record is built as url, title, time, count but written as lastVisit, title, url, visitCount.
// Changing a key's spelling, the spacing or the order breaks these literals.
TEST(SyncPayload, EveryRecordIsWrittenCompactWithSortedKeysAndReadsBack) {
    expectForm(HistorySyncItem{"https://a.example/x", "A", at(1500ms), 3},
               R"({"lastVisit":1500,"title":"A","url":"https://a.example/x","visitCount":3})");
    expectForm(BookmarkSyncItem{"B1", "F1", false, "T", "https://b.example/", {"x", "y"}, 2, at(2s)},
               R"({"createdAt":2000,"id":"B1","isFolder":false,"parentID":"F1","position":2,"tags":["x","y"],)"
               R"("title":"T","url":"https://b.example/"})");
    // A top-level folder has neither a parent nor an address.
    expectForm(BookmarkSyncItem{"F", std::nullopt, true, "Folder", std::nullopt, {}, 0, at(0s)},
               R"({"createdAt":0,"id":"F","isFolder":true,"position":0,"tags":[],"title":"Folder"})");
    // Only object keys are sorted. The tabs keep their list order, T before U, and the keys inside
    // each tab are sorted in turn.
    expectForm(DeviceTabs{"D", "Laptop", "linux", {{"T", "https://t.example/"}, {"U", "https://u.example/"}}, at(1500ms)},
               R"({"deviceID":"D","deviceName":"Laptop","platform":"linux","tabs":[{"title":"T","url":"https://t.)"
               R"(example/"},{"title":"U","url":"https://u.example/"}],"updatedAt":1500})");
    expectForm(FavoriteItem{"F1", true, 4, "Fav", "https://f.example/"},
               R"({"id":"F1","isPinned":true,"position":4,"title":"Fav","url":"https://f.example/"})");
    expectForm(ReadingItem{at(1500ms), false, "R", "https://r.example/"},
               R"({"addedAt":1500,"isRead":false,"title":"R","url":"https://r.example/"})");
    expectForm(SearchHistoryItem{2, at(1500ms), "Cats"}, R"({"count":2,"lastUsed":1500,"query":"Cats"})");
    // Two fields are changed and the other four show their defaults, so a changed default in the
    // search preferences fails here too.
    SyncedPreferences preferences;
    preferences.search.language = "fr";
    preferences.search.safeSearch = false;
    expectForm(preferences, R"({"search":{"keepSearchHistory":true,"language":"fr","region":"","safeSearch":false,)"
                            R"("showSummary":true,"videoLayoutIsGrid":true}})");
    HandoffItem handoff{"A", "Laptop", "linux", "H1", at(1500ms), {{"T", "https://t.example/"}}, "One tab", "B"};
    expectForm(handoff, R"({"fromDeviceID":"A","fromDeviceName":"Laptop","fromPlatform":"linux","id":"H1",)"
                        R"("sentAt":1500,"tabs":[{"title":"T","url":"https://t.example/"}],"title":"One tab",)"
                        R"("toDeviceID":"B"})");
    // An empty optional drops its key altogether: the text below ends after the title, with no
    // "toDeviceID":null.
    handoff.toDeviceID.reset();  // meant for every device
    expectForm(handoff, R"({"fromDeviceID":"A","fromDeviceName":"Laptop","fromPlatform":"linux","id":"H1",)"
                        R"("sentAt":1500,"tabs":[{"title":"T","url":"https://t.example/"}],"title":"One tab"})");
}

// A time is the count of nanoseconds since 1970 divided by a million, written without a needless
// fraction: 1500500us gives 1500.5, and 1500ms gives 1500 rather than 1500.0. Times before 1970
// are negative.
TEST(SyncPayload, TimesAreMillisecondsWithTheirFraction) {
    struct Case {
        Date date;
        std::string written;
    } cases[] = {
        {at(1500ms), "1500"},
        {at(1500500us), "1500.5"},
        {at(100us), "0.1"},
        {at(-250us), "-0.25"},
        {at(1797390911250125000ns), "1797390911250.125"},
    };
    // Each time is checked in both directions with the same digits, and the date read back must
    // match to the nanosecond. The largest case can do so because its fraction, .125, is exact in
    // binary.
    for (const auto& c : cases) {
        SearchHistoryItem item{1, c.date, "q"};
        EXPECT_EQ(syncPayloadEncoder.encode(item).value(), R"({"count":1,"lastUsed":)" + c.written + R"(,"query":"q"})");
        auto back = syncPayloadDecoder.decode<SearchHistoryItem>(R"({"count":1,"lastUsed":)" + c.written +
                                                                 R"(,"query":"q"})");
        ASSERT_TRUE(back) << c.written;
        EXPECT_EQ(back->lastUsed, c.date) << c.written;
    }
}

TEST(SyncPayload, WrittenTimesReadBackToTheSameBytes) {
    // Merges compare payload bytes: a payload read and written again must not change,
    // even when a double cannot hold the time's nanoseconds.
    for (const char* time : {"1797390911250.1235", "1797390911250.123", "1500.5", "-0.25", "1e-06", "1700000000000.9998"}) {
        // The text already has sorted keys and no white space, so the first rewrite can be held to
        // it byte for byte.
        const std::string text = std::string(R"({"addedAt":)") + time + R"(,"isRead":true,"title":"t","url":"u"})";
        // Near 1.8e12 neighbouring doubles lie about 0.00024 ms, or 244 ns, apart, so the date
        // read from 1797390911250.1235 may be off by some nanoseconds. What counts is that writing
        // it finds the same digits again. The case 1e-06 is a single nanosecond and keeps its
        // exponent form.
        auto once = syncPayloadEncoder.encode(syncPayloadDecoder.decode<ReadingItem>(text).value()).value();
        auto twice = syncPayloadEncoder.encode(syncPayloadDecoder.decode<ReadingItem>(once).value()).value();
        EXPECT_EQ(once, text) << time;
        // If the check above fails, this one tells whether the changed text at least settles after
        // one pass or keeps drifting.
        EXPECT_EQ(twice, once) << time;
    }
}

// Each instantiation has the same signature, so the table below can hold decoders for different
// record types as plain function pointers.
template <typename T>
bool decodes(std::string_view text) {
    return syncPayloadDecoder.decode<T>(text).has_value();
}

// Nothing is coerced: a text is no number, a number is no text, and neither 1 nor true stands in
// for the other. A count may be written 2.0, being whole, but not 2.5. Unknown keys are skipped,
// null passes for an optional field such as parentID, url or toDeviceID, and null in a required
// field is refused like a missing key.
TEST(SyncPayload, DecodingIsStrictAboutKindsAndRequiredKeys) {
    struct Case {
        bool (*decode)(std::string_view);
        std::string text;
        bool decodes;
    } cases[] = {
        {decodes<HistorySyncItem>, R"({"lastVisit":1,"title":"t","url":"u","visitCount":2})", true},
        {decodes<HistorySyncItem>, R"({"lastVisit":1,"title":"t","url":"u"})", false},  // no visitCount
        {decodes<HistorySyncItem>, R"({"lastVisit":1,"title":"t","url":"u","visitCount":null})", false},
        {decodes<HistorySyncItem>, R"({"lastVisit":1,"title":"t","url":"u","visitCount":2.5})", false},
        {decodes<HistorySyncItem>, R"({"lastVisit":1,"title":"t","url":"u","visitCount":2.0})", true},  // whole
        {decodes<HistorySyncItem>, R"({"lastVisit":1,"title":"t","url":"u","visitCount":true})", false},
        {decodes<HistorySyncItem>, R"({"lastVisit":"1","title":"t","url":"u","visitCount":2})", false},
        {decodes<HistorySyncItem>, R"({"lastVisit":true,"title":"t","url":"u","visitCount":2})", false},
        {decodes<HistorySyncItem>, R"({"lastVisit":1,"title":7,"url":"u","visitCount":2})", false},
        {decodes<HistorySyncItem>, R"({"extra":{"x":[1]},"lastVisit":1,"title":"t","url":"u","visitCount":2})", true},
        {decodes<SearchHistoryItem>, R"({"count":2,"lastUsed":1,"query":"q"})", true},
        {decodes<SearchHistoryItem>, R"({"count":2.5,"lastUsed":1,"query":"q"})", false},
        {decodes<SearchHistoryItem>, R"({"count":true,"lastUsed":1,"query":"q"})", false},
        {decodes<SearchHistoryItem>, R"({"count":"2","lastUsed":1,"query":"q"})", false},
        {decodes<BookmarkSyncItem>, R"({"createdAt":0,"id":"F","isFolder":true,"parentID":null,"position":0,)"
                                    R"("tags":[],"title":"F","url":null})", true},
        {decodes<BookmarkSyncItem>, R"({"createdAt":0,"id":"F","isFolder":true,"parentID":5,"position":0,)"
                                    R"("tags":[],"title":"F"})", false},
        {decodes<BookmarkSyncItem>, R"({"createdAt":0,"id":"F","isFolder":1,"position":0,"tags":[],"title":"F"})",
         false},
        {decodes<BookmarkSyncItem>, R"({"createdAt":0,"id":"F","isFolder":true,"position":0,"title":"F"})", false},
        {decodes<BookmarkSyncItem>, R"({"createdAt":0,"id":"F","isFolder":true,"position":0,"tags":["a",1],)"
                                    R"("title":"F"})", false},
        {decodes<FavoriteItem>, R"({"id":"F","isPinned":false,"position":1.5,"title":"t","url":"u"})", false},
        {decodes<DeviceTabs>, R"({"deviceID":"D","deviceName":"n","platform":"linux","tabs":[{"title":"t"}],)"
                              R"("updatedAt":1})", false},
        {decodes<HandoffItem>, R"({"fromDeviceID":"A","fromDeviceName":"n","id":"H","sentAt":1,"tabs":[],)"
                               R"("title":"t"})", false},  // no fromPlatform
        {decodes<HandoffItem>, R"({"fromDeviceID":"A","fromDeviceName":"n","fromPlatform":"linux","id":"H",)"
                               R"("sentAt":1,"tabs":[],"title":"t","toDeviceID":null})", true},
        {decodes<SyncedPreferences>, R"({"search":null})", false},
        {decodes<ReadingItem>, "", false},  // a tombstone's text
        {decodes<ReadingItem>, "[]", false},
        {decodes<ReadingItem>, "null", false},
        {decodes<ReadingItem>, R"({"addedAt":1,"isRead":false,"title":"t","url":"u"} // note)", false},
    };
    // The payload text is printed on failure, since the table holds no name for its cases.
    for (const auto& c : cases) EXPECT_EQ(c.decode(c.text), c.decodes) << c.text;

    // The nested preferences need all six keys.
    for (const char* key : {"keepSearchHistory", "language", "region", "safeSearch", "showSummary", "videoLayoutIsGrid"}) {
        // Parsed afresh on each pass, so exactly one key is missing at a time and the refusal can
        // be put down to that key.
        Json j = Json::parse(syncPayloadEncoder.encode(SyncedPreferences{}).value());
        j["search"].erase(key);
        EXPECT_FALSE(decodes<SyncedPreferences>(j.dump())) << key;
    }
    // Accepting null isn't enough: it must come back as an empty optional, the same value that a
    // missing parentID gives.
    EXPECT_EQ(syncPayloadDecoder.decode<BookmarkSyncItem>(R"({"createdAt":0,"id":"F","isFolder":true,)"
                                                          R"("parentID":null,"position":0,"tags":[],"title":"F"})")
                  ->parentID,
              std::nullopt);
}

TEST(SyncPayload, TextsRoundTripByteForByte) {
    // Mixes characters that JSON must escape (quote, newline, carriage return, tab, backslash)
    // with two that may stay as they are: the slash, and the two UTF-8 bytes of an accented
    // letter.
    const std::string title = "Say \"hi\"\nnext line\r\tand a/b \\ back \xC3\xA9";
    const std::string bytes = syncPayloadEncoder.encode(ReadingItem{at(0s), false, title, "https://r.example/a/b"}).value();
    // The expected text is split because a raw literal would take \xC3\xA9 as eight plain
    // characters; the ordinary literal in the middle supplies the two real bytes. The slashes must
    // stay unescaped.
    EXPECT_EQ(bytes, R"({"addedAt":0,"isRead":false,"title":"Say \"hi\"\nnext line\r\tand a/b \\ back )"
                     "\xC3\xA9"
                     R"(","url":"https://r.example/a/b"})");
    auto back = syncPayloadDecoder.decode<ReadingItem>(bytes).value();
    EXPECT_EQ(back.title, title);
    // Encoding the decoded record again must give the same bytes, not merely text with the same
    // meaning.
    EXPECT_EQ(syncPayloadEncoder.encode(back).value(), bytes);

    // Invalid UTF-8 in a field is written as U+FFFD.
    EXPECT_EQ(syncPayloadEncoder.encode(RemoteTab{"a\xFF" "b", "u"}).value(), "{\"title\":\"a\xEF\xBF\xBD" "b\",\"url\":\"u\"}");
}

TEST(SyncPayload, AZeroCharacterSurvivesTheMirror) {
    // The explicit length keeps all three characters; built from the pointer alone, the string
    // would end at the zero and hold just "a".
    const std::string title("a\0b", 3);
    const std::string bytes = syncPayloadEncoder.encode(HistorySyncItem{"https://z.example/", title, at(1s), 1}).value();
    EXPECT_NE(bytes.find("a\\u0000b"), std::string::npos);
    SyncDatabase mirror;
    mirror.upsertLocal("history", "https://z.example/", bytes, 1);
    auto record = mirror.record("history", "https://z.example/");
    ASSERT_TRUE(record);
    // The mirror has to hand back the stored text unchanged, and decoding it must restore the zero
    // inside the title.
    EXPECT_EQ(record->json, bytes);
    EXPECT_EQ(syncPayloadDecoder.decode<HistorySyncItem>(record->json)->title, title);
}

TEST(SyncPayload, ANumberWithoutJsonFormFailsTheEncoding) {
    // JSON has no form for NaN or infinity. encode turns that into an error result, while write,
    // which returns no such result, throws JsonError.
    auto result = syncPayloadEncoder.encode(Json::object({{"x", std::nan("")}}));
    ASSERT_FALSE(result);
    EXPECT_THROW(SyncPayloadEncoder::write(Json(INFINITY)), JsonError);
}

TEST(SyncPayload, BookmarksConvertFieldByField) {
    // The time uses all nine digits below the second. No JSON is involved in this conversion, so
    // even the last nanosecond has to survive in both directions.
    Bookmark bookmark{"ID", "PARENT", false, "Title", "https://b.example/", {"a", "b"}, 3, at(1797390911123456789ns)};
    auto item = BookmarkSyncItem::fromBookmark(bookmark);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into several macro arguments.
    EXPECT_EQ(item, (BookmarkSyncItem{"ID", "PARENT", false, "Title", "https://b.example/", {"a", "b"}, 3,
                                      at(1797390911123456789ns)}));
    EXPECT_EQ(item.bookmark(), bookmark);
    // A folder at the top level covers the empty optionals: parent and address must stay empty and
    // not turn into empty texts.
    Bookmark folder{"F", std::nullopt, true, "Folder", std::nullopt, {}, 0, at(0s)};
    EXPECT_EQ(BookmarkSyncItem::fromBookmark(folder).bookmark(), folder);
}

TEST(SyncPayload, RecordsMadeInMemoryTakeTheirDefaults) {
    // Clock readings taken before and after construction bracket the default times, so the test
    // needs no fixed clock and no tolerance.
    const Date before = std::chrono::system_clock::now();
    FavoriteItem a, b;
    ReadingItem reading;
    SearchHistoryItem search;
    DeviceTabs device;
    const Date after = std::chrono::system_clock::now();

    // Two items made in a row must get different ids, so the default is generated per object. The
    // id is a UUID in upper case.
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(Uuid::parse(a.id));
    EXPECT_EQ(a.id, text::toUpper(a.id));
    for (Date d : {reading.addedAt, search.lastUsed, device.updatedAt}) {
        EXPECT_GE(d, before);
        EXPECT_LE(d, after);
    }
    EXPECT_EQ(SyncedPreferences{}.search, SearchPreferences{});

    // Equal tabs collapse and the fields are not interchangeable: of the three entries the second
    // repeats the first, while the swapped pair counts as another tab, which leaves two.
    std::unordered_set<RemoteTab> tabs{{"T", "u"}, {"T", "u"}, {"u", "T"}};
    EXPECT_EQ(tabs.size(), 2u);
}

// Device tabs are read without a document when they can be: whatever that reader
// takes, it reads as the document does, and the rest gets the document's answer.
TEST(SyncPayload, DeviceTabsReadWithoutADocumentAsWithOne) {
    // Supplies the three leading text fields, so most cases spell out only the tabs, the time and
    // whatever they add or break.
    auto record = [](const std::string& fields) {
        return R"({"deviceID":"D","deviceName":"Laptop","platform":"linux",)" + fields + "}";
    };
    const std::string tab = R"({"title":"A","url":"https://a.test/"})";
    const std::string plain = record(R"("tabs":[)" + tab + R"(],"updatedAt":1800000000000)");
    // The record's own object adds a level around these brackets, which makes kMaxDepth + 1 in
    // all, one more than the limit.
    const std::string deep = std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
    const std::string nested = std::string(100, '[') + std::string(100, ']');
    struct Case {
        const char* what;
        std::string text;
        // Tells whether readSyncPayload takes the text itself. False means only that it declines;
        // whether the text decodes at all is left to the document reader in the loop below.
        bool streamed;
    };
    const Case cases[] = {
        {"a plain record", plain, true},
        {"escapes and unicode",
         record(R"("tabs":[{"title":"\"q\" \\ \/ \n\t\u00e9\ud83d\ude00 日本","url":"https://\u0061.test/ü"}],)"
                R"("updatedAt":1)"),
         true},
        {"keys in another order with white space",
         R"( { "updatedAt" : 5 , "tabs" : [ { "url" : "u" , "title" : "t" } ] , "platform" : "mac" ,)"
         R"( "deviceName" : "" , "deviceID" : "D" } )",
         true},
        {"extra keys of every kind",
         record(R"("x":{"a":[1,{"b":null}],"c":true},"tabs":[{"title":"A","extra":[[],{}],"url":"u","n":null}],)"
                R"("y":[],"z":"s","updatedAt":1)"),
         true},
        {"extra keys nested a hundred deep", record(R"("x":)" + nested + R"(,"tabs":[],"updatedAt":1)"), true},
        {"no tabs", record(R"("tabs":[],"updatedAt":1)"), true},
        {"several tabs", record(R"("tabs":[)" + tab + "," + tab + R"(,{"title":"","url":""}],"updatedAt":1)"), true},
        {"a time with a fraction", record(R"("tabs":[],"updatedAt":1800000000000.25)"), true},
        {"a time before 1970", record(R"("tabs":[],"updatedAt":-5)"), true},
        {"a time written with an exponent", record(R"("tabs":[],"updatedAt":1.5e12)"), true},
        {"a time out of range", record(R"("tabs":[],"updatedAt":1e300)"), false},
        {"a time as text", record(R"("tabs":[],"updatedAt":"1")"), false},
        {"a time as a boolean", record(R"("tabs":[],"updatedAt":true)"), false},
        {"a missing time", record(R"("tabs":[])"), false},
        {"a null time", record(R"("tabs":[],"updatedAt":null)"), false},
        {"a missing name", R"({"deviceID":"D","platform":"linux","tabs":[],"updatedAt":1})", false},
        {"a null name", R"({"deviceID":"D","deviceName":null,"platform":"linux","tabs":[],"updatedAt":1})", false},
        {"an id as a number", R"({"deviceID":5,"deviceName":"N","platform":"linux","tabs":[],"updatedAt":1})", false},
        {"tabs as an object", record(R"("tabs":{},"updatedAt":1)"), false},
        {"tabs as null", record(R"("tabs":null,"updatedAt":1)"), false},
        {"a tab as a number", record(R"("tabs":[1],"updatedAt":1)"), false},
        {"a tab as null", record(R"("tabs":[null],"updatedAt":1)"), false},
        {"a tab as a list", record(R"("tabs":[[]],"updatedAt":1)"), false},
        {"a tab without an address", record(R"("tabs":[{"title":"A"}],"updatedAt":1)"), false},
        {"a tab with a null title", record(R"("tabs":[{"title":null,"url":"u"}],"updatedAt":1)"), false},
        {"a tab with a numeric title", record(R"("tabs":[{"title":3,"url":"u"}],"updatedAt":1)"), false},
        {"a tab with an object for its address", record(R"("tabs":[{"title":"t","url":{}}],"updatedAt":1)"), false},
        {"a key given twice, the last one good",
         R"({"deviceID":5,"deviceName":"N","platform":"p","tabs":[],"updatedAt":1,"deviceID":"D"})", false},
        {"a key given twice, the last one bad",
         R"({"deviceID":"D","deviceName":"N","platform":"p","tabs":[],"updatedAt":1,"deviceID":5})", false},
        {"a tab's key given twice",
         record(R"("tabs":[{"title":"a","url":"u","title":"b"}],"updatedAt":1)"), false},
        {"extra keys nested too deep", record(R"("x":)" + deep + R"(,"tabs":[],"updatedAt":1)"), false},
        {"a list", "[" + plain + "]", false},
        {"a text", R"("D")", false},
        {"a tombstone's empty text", "", false},
        {"cut short", plain.substr(0, plain.size() - 1), false},
        {"text after the record", plain + " x", false},
        {"a trailing comma", record(R"("tabs":[],"updatedAt":1,)"), false},
        {"a comment", record(R"("tabs":[],/* c */"updatedAt":1)"), false},
        {"a number too large for a double", record(R"("tabs":[],"updatedAt":1,"x":1e400)"), false},
        {"a bad escape", record(R"("tabs":[{"title":"\x","url":"u"}],"updatedAt":1)"), false},
        {"a lone surrogate", record(R"("tabs":[{"title":"\ud83d","url":"u"}],"updatedAt":1)"), false},
        {"invalid UTF-8", record("\"tabs\":[{\"title\":\"\xC3\x28\",\"url\":\"u\"}],\"updatedAt\":1"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts out as an error because a default-constructed expected would hold an empty
        // DeviceTabs and count as a success.
        std::expected<DeviceTabs, JsonError> document = std::unexpected(JsonError("not read"));
        try {
            // The reference answer: parse the whole document, then decode it. Both steps can throw
            // JsonError, and the catch keeps the message for the comparison at the end.
            document = decodeJson<DeviceTabs>(json::parse(c.text), DateStyle::millisecondsSince1970);
        } catch (const JsonError& error) {
            document = std::unexpected(error);
        }
        const auto streamed = DeviceTabs::readSyncPayload(c.text);
        EXPECT_EQ(streamed.has_value(), c.streamed);
        // A text taken directly must also be valid for the document reader and give an equal
        // record. The reverse isn't required.
        if (streamed) {
            ASSERT_TRUE(document) << document.error().what();
            EXPECT_EQ(*streamed, *document);
        }
        const auto decoded = syncPayloadDecoder.decode<DeviceTabs>(c.text);
        // The public decoder must agree with the document on success and failure alike. This has
        // to be an ASSERT, as the branches below read either the value or the error from both
        // results, down to the same message.
        ASSERT_EQ(decoded.has_value(), document.has_value());
        if (decoded)
            EXPECT_EQ(*decoded, *document);
        else
            EXPECT_STREQ(decoded.error().what(), document.error().what());
    }
}

}  // namespace
}  // namespace quarn
