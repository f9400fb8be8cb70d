#include "windows/SessionSnapshot.hpp"
#include "windows/SessionStore.hpp"
#include "windows/WindowFrame.hpp"
#include "windows/Workspace.hpp"

#include "support/windows/SessionPrinters.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

Date at(const char* iso) {
    return *parseISO8601(iso);
}

Uuid uuid(const char* text) {
    return *Uuid::parse(text);
}

std::string write(const SessionSnapshot& s) {
    return json::write(encodeJson(s, DateStyle::iso8601));
}

SessionSnapshot read(std::string_view text) {
    return decodeJson<SessionSnapshot>(json::parse(text), DateStyle::iso8601);
}

Bytes pattern(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// Two windows, groups, workspaces, pinned tabs, an opener, a selected tab,
// interaction state, and optionals both present and absent.
SessionSnapshot richSession() {
    auto workspaces = Workspace::defaults();
    Uuid personal = workspaces[0].id, research = workspaces[1].id;
    TabGroup reading{Uuid::random(), "Reading", 3, false};
    TabGroup folded{Uuid::random(), "Folded", -1, true};

    TabSnapshot pinned;
    pinned.url = "https://mail.example/inbox";
    pinned.title = "Inbox";
    pinned.isPinned = true;
    pinned.workspaceID = personal;
    pinned.interactionState = pattern(5000);

    TabSnapshot grouped;
    grouped.url = "https://news.example/a?b=c#d";
    grouped.title = "Ünïcödé \"quoted\" / title";
    grouped.groupID = reading.id;
    grouped.workspaceID = personal;
    grouped.openerID = pinned.id;
    grouped.interactionState = Bytes{};

    TabSnapshot startPage;  // no address
    startPage.workspaceID = research;
    startPage.groupID = folded.id;

    WindowSnapshot first;
    first.tabs = {pinned, grouped, startPage};
    first.selectedTabID = grouped.id;
    first.groups = {reading, folded};
    first.profileID = Uuid::random();
    first.activeWorkspaceID = personal;
    first.frame = WindowFrame{1280, 800, true}.text();
    first.sidebarVisible = false;

    TabSnapshot lone;
    lone.url = "file:///home/user/notes.html";
    lone.title = "";
    WindowSnapshot second;
    second.tabs = {lone};

    SessionSnapshot session;
    session.savedAt = at("2025-03-14T09:26:53Z");
    session.windows = {first, second};
    return session;
}

TEST(SessionRecords, RichSessionSurvivesTheRoundTrip) {
    auto session = richSession();
    auto text = write(session);
    EXPECT_EQ(read(text), session);
    EXPECT_EQ(session.tabCount(), 4);
    EXPECT_EQ(write(read(text)), text);
}

TEST(SessionRecords, WritesCompactSortedTextWithoutAbsentOptionals) {
    TabSnapshot tab;
    tab.id = uuid("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    tab.title = "T";
    tab.interactionState = Bytes{'f', 'o', 'o'};
    WindowSnapshot window;
    window.tabs = {tab};
    window.groups = {TabGroup{uuid("00000000-0000-4000-8000-00000000000a"), "G", 7, true}};
    SessionSnapshot session;
    session.savedAt = at("2025-03-14T09:26:53Z") + std::chrono::milliseconds(500);
    session.windows = {window};

    EXPECT_EQ(write(session),
              R"({"savedAt":"2025-03-14T09:26:53Z","version":1,"windows":[{"groups":[{"colorIndex":7,)"
              R"("id":"00000000-0000-4000-8000-00000000000A","isCollapsed":true,"name":"G"}],)"
              R"("sidebarVisible":true,"tabs":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("interactionState":"Zm9v","isPinned":false,"title":"T"}]}]})");
    // The half second is dropped.
    EXPECT_EQ(read(write(session)).savedAt, at("2025-03-14T09:26:53Z"));
}

TEST(SessionRecords, ANewSnapshotHasItsDefaults) {
    auto before = std::chrono::system_clock::now();
    SessionSnapshot session;
    EXPECT_EQ(session.version, 1);
    EXPECT_GE(session.savedAt, before);
    EXPECT_TRUE(session.windows.empty());
    EXPECT_NE(write(session).find(R"("version":1,"windows":[])"), std::string::npos);

    WindowSnapshot window;
    EXPECT_TRUE(window.sidebarVisible);
    EXPECT_TRUE(window.tabs.empty() && window.groups.empty());
    EXPECT_FALSE(window.selectedTabID || window.profileID || window.activeWorkspaceID || window.frame);

    TabSnapshot a, b;
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.isPinned);
    EXPECT_TRUE(a.title.empty());
    EXPECT_FALSE(a.url || a.groupID || a.workspaceID || a.interactionState || a.openerID);
}

TEST(SessionRecords, AnEmptySessionIsValid) {
    SessionSnapshot session;
    session.savedAt = at("2025-01-01T00:00:00Z");
    EXPECT_EQ(write(session), R"({"savedAt":"2025-01-01T00:00:00Z","version":1,"windows":[]})");
    EXPECT_EQ(read(write(session)), session);
    EXPECT_EQ(session.tabCount(), 0);
}

TEST(SessionRecords, InteractionStateAboveTheLimitIsLeftOut) {
    auto withState = [](size_t size) {
        TabSnapshot tab;
        tab.title = "t";
        tab.interactionState = pattern(size);
        SessionSnapshot session;
        session.savedAt = at("2025-01-01T00:00:00Z");
        WindowSnapshot window;
        window.tabs = {tab};
        session.windows = {window};
        return session;
    };
    auto kept = withState(TabSnapshot::kMaxInteractionStateBytes);
    EXPECT_EQ(read(write(kept)), kept);

    auto tooBig = withState(TabSnapshot::kMaxInteractionStateBytes + 1);
    auto back = read(write(tooBig));
    EXPECT_EQ(back.windows[0].tabs[0].interactionState, std::nullopt);
    EXPECT_EQ(back.windows[0].tabs[0].title, "t");

    EXPECT_EQ(TabSnapshot::keepableInteractionState(pattern(2'000'001)), std::nullopt);
    EXPECT_EQ(TabSnapshot::keepableInteractionState(pattern(2'000'000)), pattern(2'000'000));
    EXPECT_EQ(TabSnapshot::keepableInteractionState(std::nullopt), std::nullopt);
}

TEST(SessionRecords, InteractionStatesNamingCredentialsAreNotKept) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view state;
        bool credentials;
    } cases[] = {
        {"\x03\0http://alice:secret@127.0.0.1:8080/a\0\x07"sv, true},
        {"\0https://alice@example.com\0"sv, true},                    // a user name alone
        {"\0https://:pw@example.com/\0"sv, true},                     // a password alone
        {"x\0ftp://u:p@files.example\0"sv, true},                     // any scheme
        {"https://example.com/\0wss://a:b@example.com:9/s?x"sv, true},  // not the first address
        {"\0https://example.com/@alice\0"sv, false},                  // "@" in the path
        {"\0https://example.com/?to=a@b.example#c@d\0"sv, false},     // in the query and fragment
        {"\0mailto:alice@example.com\0"sv, false},                    // no authority
        {"\0https://example.com\0alice@example.com\0"sv, false},     // the "@" is in the next string
        {"://a@b"sv, false},                                         // no scheme before
        {"\0https://example.com/a\0"sv, false},
        {""sv, false},
    };
    for (const auto& c : cases) {
        const Bytes state(c.state.begin(), c.state.end());
        EXPECT_EQ(TabSnapshot::interactionStateHasCredentials(state), c.credentials) << c.state;
        EXPECT_EQ(TabSnapshot::keepableInteractionState(state).has_value(), !c.credentials) << c.state;
    }

    EXPECT_EQ(TabSnapshot::storableAddress("https://alice:secret@example.com/a?b#c"), "https://example.com/a?b#c");
    EXPECT_EQ(TabSnapshot::storableAddress("https://example.com/a"), "https://example.com/a");
    EXPECT_EQ(TabSnapshot::storableAddress(std::nullopt), std::nullopt);
}

// One valid file, then changes that must fail it or must still read.
constexpr const char* kValidSession =
    R"({"savedAt":"2025-03-14T09:26:53Z","version":1,"windows":[{"groups":[{"colorIndex":7,)"
    R"("id":"00000000-0000-4000-8000-00000000000A","isCollapsed":true,"name":"G"}],"selectedTabID":)"
    R"("E621E1F8-C36C-495A-93FC-0C247A3E6E5F","sidebarVisible":true,"tabs":[{"id":)"
    R"("E621E1F8-C36C-495A-93FC-0C247A3E6E5F","interactionState":"Zm9v","isPinned":false,"title":"T",)"
    R"("url":"https://example.com/"}]}]})";

Json validSession() {
    return json::parse(kValidSession);
}

TEST(SessionRecords, DamagedFieldsFailTheWholeFile) {
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
    };
    const Case cases[] = {
        {"date with a fraction", [](Json& j) { j["savedAt"] = "2025-03-14T09:26:53.500Z"; }},
        {"date without zone", [](Json& j) { j["savedAt"] = "2025-03-14T09:26:53"; }},
        {"date as a number", [](Json& j) { j["savedAt"] = 1741944413; }},
        {"missing savedAt", [](Json& j) { j.erase("savedAt"); }},
        {"missing version", [](Json& j) { j.erase("version"); }},
        {"version as text", [](Json& j) { j["version"] = "1"; }},
        {"version with a fraction", [](Json& j) { j["version"] = 1.5; }},
        {"missing windows", [](Json& j) { j.erase("windows"); }},
        {"null windows", [](Json& j) { j["windows"] = nullptr; }},
        {"window is not an object", [](Json& j) { j["windows"][0] = "window"; }},
        {"window without sidebarVisible", [](Json& j) { j["windows"][0].erase("sidebarVisible"); }},
        {"sidebarVisible as 1", [](Json& j) { j["windows"][0]["sidebarVisible"] = 1; }},
        {"window without groups", [](Json& j) { j["windows"][0].erase("groups"); }},
        {"window without tabs", [](Json& j) { j["windows"][0].erase("tabs"); }},
        {"bad selectedTabID", [](Json& j) { j["windows"][0]["selectedTabID"] = "E621E1F8-C36C-495A-93FC"; }},
        {"frame as a number", [](Json& j) { j["windows"][0]["frame"] = 3; }},
        {"tab without title", [](Json& j) { j["windows"][0]["tabs"][0].erase("title"); }},
        {"tab with null title", [](Json& j) { j["windows"][0]["tabs"][0]["title"] = nullptr; }},
        {"tab without isPinned", [](Json& j) { j["windows"][0]["tabs"][0].erase("isPinned"); }},
        {"tab without id", [](Json& j) { j["windows"][0]["tabs"][0].erase("id"); }},
        {"tab id not a UUID", [](Json& j) { j["windows"][0]["tabs"][0]["id"] = "not-a-uuid"; }},
        {"tab id with braces", [](Json& j) { j["windows"][0]["tabs"][0]["id"] = "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"; }},
        {"bad groupID", [](Json& j) { j["windows"][0]["tabs"][0]["groupID"] = "E621E1F8C36C495A93FC0C247A3E6E5F"; }},
        {"bad openerID", [](Json& j) { j["windows"][0]["tabs"][0]["openerID"] = 12; }},
        {"url as a number", [](Json& j) { j["windows"][0]["tabs"][0]["url"] = 1; }},
        {"state not Base64", [](Json& j) { j["windows"][0]["tabs"][0]["interactionState"] = "Zm9"; }},
        {"state as bytes array", [](Json& j) { j["windows"][0]["tabs"][0]["interactionState"] = Json::array({1, 2}); }},
        {"group without name", [](Json& j) { j["windows"][0]["groups"][0].erase("name"); }},
        {"colorIndex with a fraction", [](Json& j) { j["windows"][0]["groups"][0]["colorIndex"] = 1.5; }},
        {"isCollapsed as text", [](Json& j) { j["windows"][0]["groups"][0]["isCollapsed"] = "true"; }},
        {"root is an array", [](Json& j) { j = Json::array({j}); }},
    };
    for (const auto& c : cases) {
        Json j = validSession();
        c.change(j);
        EXPECT_THROW(decodeJson<SessionSnapshot>(j, DateStyle::iso8601), JsonError) << c.what;
    }
}

TEST(SessionRecords, ToleratedVariationsStillRead) {
    SessionSnapshot base = read(kValidSession);
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        std::function<void(SessionSnapshot&)> expected;
    };
    const Case cases[] = {
        {"unknown keys", [](Json& j) {
             j["extra"] = 1;
             j["windows"][0]["tabs"][0]["pageZoom"] = 1.5;
             j["windows"][0]["groups"][0]["emoji"] = "x";
         },
         [](SessionSnapshot&) {}},
        {"version 2", [](Json& j) { j["version"] = 2; }, [](SessionSnapshot& s) { s.version = 2; }},
        {"null url", [](Json& j) { j["windows"][0]["tabs"][0]["url"] = nullptr; },
         [](SessionSnapshot& s) { s.windows[0].tabs[0].url.reset(); }},
        {"missing url", [](Json& j) { j["windows"][0]["tabs"][0].erase("url"); },
         [](SessionSnapshot& s) { s.windows[0].tabs[0].url.reset(); }},
        {"null optionals", [](Json& j) {
             j["windows"][0]["selectedTabID"] = nullptr;
             j["windows"][0]["frame"] = nullptr;
             j["windows"][0]["tabs"][0]["interactionState"] = nullptr;
         },
         [](SessionSnapshot& s) {
             s.windows[0].selectedTabID.reset();
             s.windows[0].tabs[0].interactionState.reset();
         }},
        {"lower-case identifiers", [](Json& j) {
             j["windows"][0]["tabs"][0]["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
             j["windows"][0]["selectedTabID"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
         },
         [](SessionSnapshot&) {}},
        {"an offset instead of Z", [](Json& j) { j["savedAt"] = "2025-03-14T10:26:53+01:00"; },
         [](SessionSnapshot&) {}},
    };
    for (const auto& c : cases) {
        Json j = validSession();
        c.change(j);
        SessionSnapshot expected = base;
        c.expected(expected);
        SessionSnapshot got;
        ASSERT_NO_THROW(got = decodeJson<SessionSnapshot>(j, DateStyle::iso8601)) << c.what;
        EXPECT_EQ(got, expected) << c.what;
    }
    // What was read is written back in the one canonical form.
    Json lower = validSession();
    lower["windows"][0]["tabs"][0]["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    lower["windows"][0]["tabs"][0]["pageZoom"] = 1.5;
    EXPECT_EQ(write(decodeJson<SessionSnapshot>(lower, DateStyle::iso8601)), kValidSession);
}

TEST(SessionRecords, GroupColourWrapsIntoThePalette) {
    const std::pair<int64_t, int> cases[] = {{0, 0}, {5, 5}, {6, 0}, {7, 1}, {-1, 5}, {-6, 0}, {-7, 5},
                                             {INT64_MIN, static_cast<int>((INT64_MIN % 6 + 6) % 6)}};
    for (auto [index, palette] : cases) {
        TabGroup g;
        g.colorIndex = index;
        EXPECT_EQ(g.paletteIndex(), palette) << index;
    }
    TabGroup a, b;
    EXPECT_NE(a.id, b.id);
}

TEST(SessionRecords, RestoringSkipsWindowsWithoutTabs) {
    SessionSnapshot session;
    WindowSnapshot empty;
    WindowSnapshot one;
    one.tabs = {TabSnapshot{}};
    WindowSnapshot two;
    two.tabs = {TabSnapshot{}, TabSnapshot{}};
    session.windows = {empty, one, empty, two};
    EXPECT_EQ(session.windowsToRestore(), (std::vector<WindowSnapshot>{one, two}));
    EXPECT_EQ(session.tabCount(), 3);
    session.windows = {empty};
    EXPECT_TRUE(session.windowsToRestore().empty());
}

TEST(SessionRecords, NamedFileHoldsNameAndSnapshot) {
    SessionStore::NamedFile file{"Trip", read(kValidSession)};
    auto text = json::write(encodeJson(file, DateStyle::iso8601));
    EXPECT_EQ(text, std::string(R"({"name":"Trip","snapshot":)") + kValidSession + "}");
    EXPECT_EQ(decodeJson<SessionStore::NamedFile>(json::parse(text), DateStyle::iso8601), file);
    EXPECT_THROW(decodeJson<SessionStore::NamedFile>(json::parse(R"({"snapshot":)" + std::string(kValidSession) + "}"),
                                                     DateStyle::iso8601),
                 JsonError);
    EXPECT_THROW(decodeJson<SessionStore::NamedFile>(json::parse(R"({"name":"x"})"), DateStyle::iso8601), JsonError);
}

TEST(WindowFrame, TextHoldsSizeAndMaximizedState) {
    EXPECT_EQ((WindowFrame{1280, 800, false}.text()), "1280 800");
    EXPECT_EQ((WindowFrame{1280, 800, true}.text()), "1280 800 maximized");
    const std::pair<std::string_view, std::optional<WindowFrame>> cases[] = {
        {"1280 800", WindowFrame{1280, 800, false}},
        {"1280 800 maximized", WindowFrame{1280, 800, true}},
        {"1 1", WindowFrame{1, 1, false}},
        {"32767 32767", WindowFrame{32767, 32767, false}},
        {"32768 800", std::nullopt},
        {"0 800", std::nullopt},
        {"-5 800", std::nullopt},
        {"0800 600", std::nullopt},
        {"1280", std::nullopt},
        {"1280 800 minimized", std::nullopt},
        {"1280  800", std::nullopt},
        {" 1280 800", std::nullopt},
        {"1280 800 ", std::nullopt},
        {"1280.5 800", std::nullopt},
        {"99999999999 800", std::nullopt},
        {"", std::nullopt},
        // Another platform's saved-frame text counts as none.
        {"100 200 1280 800 0 0 1920 1080 ", std::nullopt},
    };
    for (auto [text, frame] : cases) EXPECT_EQ(WindowFrame::parse(text), frame) << '"' << text << '"';
}

}  // namespace
}  // namespace quarn
