/*
 * Pins down how a canvas board is stored as JSON. One fixed board, sampleBoard, feeds the tests:
 * it is encoded and compared with a golden text, decoded again, or turned into an editable tree by
 * sampleJson and damaged field by field. Missing optionals, unknown keys and dangling references
 * must be accepted, while a bad required field must throw for the whole board. The last test holds
 * CanvasBoardWriter to the same bytes as the encodeJson route. Edits by index rely on the card
 * order link, note, image.
 */
#include "canvas/CanvasBoard.hpp"

#include "canvas/CanvasBoardWriter.hpp"
#include "support/canvas/GoldenFile.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using Kind = CanvasCard::Kind;

namespace {

// The text must be a well-formed UUID, since the parsed optional is dereferenced without a check.
Uuid id(const char* text) {
    return *Uuid::parse(text);
}

Date at(const char* iso, int milliseconds = 0) {
    // Milliseconds are added after parsing because the ISO form read here takes whole seconds
    // only; a text with a fraction is among the rejected values below.
    return *parseISO8601(iso) + std::chrono::milliseconds(milliseconds);
}

// One board with every kind of value: all optionals present and absent,
// fractional positions and times with milliseconds.
CanvasBoard sampleBoard() {
    CanvasBoard b;
    b.version = 1;
    b.id = id("0f6f3b2e-8c1d-4e5a-9b7c-1d2e3f4a5b6c");
    b.name = "Trip \"2027\" – ideas";
    b.isSynced = true;
    // With 999 ms, cutting gives 08:00:00 where rounding would give 08:00:01, so the read-back
    // test can tell them apart.
    b.createdAt = at("2026-12-01T08:00:00Z", 999);
    b.modifiedAt = at("2026-12-16T10:20:30Z", 1);

    CanvasCard link;
    link.id = id("11111111-2222-4333-8444-555555555555");
    link.kind = Kind::link;
    link.title = "Example";
    link.url = "https://example.com/a?b=c";
    link.x = 80;
    link.y = 80.5;
    link.width = 250;
    link.height = 112;
    link.groupID = id("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    link.createdAt = at("2026-12-02T09:00:00Z", 10);
    link.modifiedAt = at("2026-12-02T09:00:01Z");

    CanvasCard note;
    note.id = id("66666666-7777-4888-9999-AAAAAAAAAAAA");
    note.kind = Kind::note;
    note.text = "line one\nline two";
    note.x = -12.25;
    note.y = 300;
    note.width = 240;
    note.height = 150;
    note.colorIndex = 3;
    note.createdAt = at("2026-12-03T00:00:00Z");
    note.modifiedAt = at("2026-12-03T00:00:00Z");

    CanvasCard image;
    image.id = id("BBBBBBBB-CCCC-4DDD-8EEE-FFFFFFFFFFFF");
    image.kind = Kind::image;
    image.asset = "0A1B2C3D-0000-4000-8000-000000000001.png";
    image.x = 400;
    image.y = 300;
    image.width = 280;
    image.height = 200;
    // Shares the link's group, so the group has two members and the note has none.
    image.groupID = link.groupID;
    image.createdAt = at("2026-12-04T00:00:00Z");
    image.modifiedAt = at("2026-12-04T00:00:00Z");

    b.cards = {link, note, image};
    b.connections = {{id("CCCCCCCC-0000-4000-8000-000000000001"), link.id, note.id, "see"}};
    // Takes its id from the link, whose groupID must therefore stay set.
    b.groups = {{*link.groupID, "Group 1", 0}};
    return b;
}

// Builds a new tree on each call, so one case's edits cannot reach the next.
Json sampleJson() {
    return sampleBoard().toJson();
}

}  // namespace

TEST(CanvasBoardFile, WritesTheGoldenForm) {
    auto text = json::write(encodeJson(sampleBoard(), DateStyle::iso8601)) + "\n";
    // The comparison returns an empty text on a match; anything else appears in the failure
    // message.
    EXPECT_EQ(test::compareWithGolden("canvas/board.json", text), "");
}

TEST(CanvasBoardFile, ReadsBackWithTimesCutToSeconds) {
    auto board = sampleBoard();
    auto read = decodeJson<CanvasBoard>(json::parse(json::write(encodeJson(board, DateStyle::iso8601))),
                                        DateStyle::iso8601);
    EXPECT_NE(read, board);  // the milliseconds are gone

    // Floor drops the fraction towards the earlier second: the link's 09:00:00.010 becomes
    // 09:00:00.
    auto cut = [](Date d) { return std::chrono::floor<std::chrono::seconds>(d); };
    auto expected = board;
    expected.createdAt = cut(expected.createdAt);
    expected.modifiedAt = cut(expected.modifiedAt);
    for (auto& c : expected.cards) {
        c.createdAt = cut(c.createdAt);
        c.modifiedAt = cut(c.modifiedAt);
    }
    EXPECT_EQ(read, expected);

    // Milliseconds, the sync payloads' form, keep every stamped time.
    auto synced = decodeJson<CanvasBoard>(encodeJson(board, DateStyle::millisecondsSince1970),
                                          DateStyle::millisecondsSince1970);
    EXPECT_EQ(synced, board);
}

TEST(CanvasBoardFile, OptionalsMayBeMissingOrNullAndUnknownKeysAreIgnored) {
    auto j = sampleJson();
    j["cards"][0].erase("url");
    // A null and the erased key above are two spellings of absence, and both must decode to an
    // empty optional.
    j["cards"][0]["groupID"] = nullptr;
    j["cards"][2]["asset"] = nullptr;
    j["cards"][1]["extra"] = {{"nested", true}};
    j["future"] = 1;
    j["groups"][0]["emoji"] = "x";
    j["connections"][0]["weight"] = 2.5;
    j["id"] = "0f6f3b2e-8c1d-4e5a-9b7c-1d2e3f4a5b6c";  // lower case reads too

    auto board = decodeJson<CanvasBoard>(j, DateStyle::iso8601);
    EXPECT_FALSE(board.cards[0].url);
    EXPECT_FALSE(board.cards[0].groupID);
    EXPECT_FALSE(board.cards[2].asset);
    EXPECT_EQ(board.id, sampleBoard().id);
    EXPECT_EQ(board.cards.size(), 3u);

    // Version and references are taken as they stand.
    j["version"] = 99;
    // The new random ids match no group and no card. Decoding checks only that they are
    // well-formed, so a board with dangling references still loads.
    j["cards"][1]["groupID"] = Uuid::random().toString();
    j["connections"][0]["to"] = Uuid::random().toString();
    EXPECT_NO_THROW(decodeJson<CanvasBoard>(j, DateStyle::iso8601));
}

TEST(CanvasBoardFile, RejectsTheWholeBoardForAnyBadField) {
    using Edit = std::function<void(Json&)>;
    std::vector<std::pair<std::string, Edit>> cases;
    // The lambda copies the pointer, which stays valid after the loop because it points to a
    // string literal.
    for (const char* key : {"cards", "connections", "createdAt", "groups", "id", "isSynced", "modifiedAt", "name",
                            "version"})
        cases.push_back({std::string("board without ") + key, [key](Json& j) { j.erase(key); }});
    // Uses the note at index 1. The keys url, asset and groupID are left out of this list because
    // a card may lack them.
    for (const char* key : {"colorIndex", "createdAt", "height", "id", "kind", "modifiedAt", "text", "title", "width",
                            "x", "y"})
        cases.push_back({std::string("card without ") + key, [key](Json& j) { j["cards"][1].erase(key); }});
    for (const char* key : {"from", "id", "label", "to"})
        cases.push_back({std::string("connection without ") + key, [key](Json& j) { j["connections"][0].erase(key); }});
    for (const char* key : {"colorIndex", "id", "name"})
        cases.push_back({std::string("group without ") + key, [key](Json& j) { j["groups"][0].erase(key); }});
    // Wrong types are not converted: the text "80" is no number, 1 is no boolean, and null is
    // accepted only where the field is optional.
    std::vector<std::pair<std::string, Edit>> values = {
        {"title null", [](Json& j) { j["cards"][0]["title"] = nullptr; }},
        {"unknown kind", [](Json& j) { j["cards"][0]["kind"] = "video"; }},
        {"kind in capitals", [](Json& j) { j["cards"][0]["kind"] = "Link"; }},
        {"fractional time", [](Json& j) { j["createdAt"] = "2026-12-16T10:20:30.5Z"; }},
        {"time without zone", [](Json& j) { j["modifiedAt"] = "2026-12-16T10:20:30"; }},
        {"time as number", [](Json& j) { j["cards"][0]["createdAt"] = 1765880430; }},
        {"id not a UUID", [](Json& j) { j["id"] = "board-1"; }},
        {"group id not a UUID", [](Json& j) { j["cards"][0]["groupID"] = "G1"; }},
        {"x as text", [](Json& j) { j["cards"][0]["x"] = "80"; }},
        {"width as boolean", [](Json& j) { j["cards"][0]["width"] = true; }},
        {"fractional colour", [](Json& j) { j["cards"][0]["colorIndex"] = 1.5; }},
        {"version as text", [](Json& j) { j["version"] = "1"; }},
        {"isSynced as number", [](Json& j) { j["isSynced"] = 1; }},
        {"cards as object", [](Json& j) { j["cards"] = Json::object(); }},
        {"url as number", [](Json& j) { j["cards"][0]["url"] = 5; }},
        {"label null", [](Json& j) { j["connections"][0]["label"] = nullptr; }},
        {"board as array", [](Json& j) { j = Json::array({j}); }},
    };
    cases.insert(cases.end(), values.begin(), values.end());

    for (const auto& [name, edit] : cases) {
        auto j = sampleJson();
        edit(j);
        EXPECT_THROW(decodeJson<CanvasBoard>(j, DateStyle::iso8601), JsonError) << name;
    }
}

TEST(CanvasBoardFile, DirectWriterGivesTheJsonLibrarysBytes) {
    auto board = sampleBoard();
    EXPECT_EQ(CanvasBoardWriter::write(board), json::write(encodeJson(board, DateStyle::iso8601)));

    std::string everyAscii;
    // Runs from 1 to 127, so it covers the control characters, the quote and the backslash but not
    // NUL.
    for (int c = 1; c < 0x80; ++c) everyAscii += static_cast<char>(c);
    // The bytes ff and fe never occur in UTF-8, and the final c3 starts a sequence that is cut
    // short; both writers must treat such text alike.
    const std::string texts[] = {everyAscii, "Grüße 👨‍👩‍👧 \u2028 \u00A0", "bad \xff\xfe bytes \xc3", "", "\"quoted\""};
    // Covers the sign of negative zero, the smallest subnormal double, exponents at both extremes
    // and an integer too large for a double to hold exactly.
    const double numbers[] = {0.1, -0.0, 1e300, 1e-7, 123456789012345678.0, 1.5e15, -12.25, 1.0 / 3, 5e-324};
    auto tricky = sampleBoard();
    tricky.isSynced = false;
    tricky.version = -3;
    for (size_t i = 0; i < std::size(texts); ++i) {
        // The size grows with each push, so at i = 3 there are six cards and the first added one
        // is copied, not the link again.
        auto card = tricky.cards[i % tricky.cards.size()];
        card.id = Uuid::random();
        card.title = texts[i];
        // The shifted indexes bring each text into the title, the text and the url once over the
        // five rounds.
        card.text = texts[(i + 1) % std::size(texts)];
        card.url = texts[(i + 2) % std::size(texts)];
        tricky.cards.push_back(card);
    }
    for (size_t i = 0; i < std::size(numbers); ++i) {
        // These copies keep the link's id, so the board holds duplicate ids, which writing must
        // not mind.
        auto card = tricky.cards[0];
        card.x = numbers[i];
        card.y = numbers[(i + 1) % std::size(numbers)];
        card.width = numbers[(i + 2) % std::size(numbers)];
        card.height = numbers[(i + 3) % std::size(numbers)];
        card.colorIndex = -static_cast<int>(i) * 1000;
        tricky.cards.push_back(card);
    }
    tricky.name = everyAscii;
    tricky.connections[0].label = texts[1];
    tricky.groups[0].name = texts[2];
    EXPECT_EQ(CanvasBoardWriter::write(tricky), json::write(encodeJson(tricky, DateStyle::iso8601)));

    // JSON has no form for NaN, so the writer must throw instead of giving text. This comes last
    // because it spoils the board for any comparison.
    tricky.cards[0].x = std::nan("");
    EXPECT_THROW(CanvasBoardWriter::write(tricky), JsonError);
}
