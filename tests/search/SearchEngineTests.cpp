/*
 * Table and round-trip checks of SearchEngine: which name and template pairs isValid accepts, and
 * the exact JSON that toJson writes and fromJson reads back.
 */
#include "search/SearchEngine.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(SearchEngineTest, Validity) {
    struct Case {
        const char* name;
        const char* urlTemplate;
        bool valid;
    };
    // A valid template parses, has an http or https scheme in either case, names a host and holds
    // at least one lowercase %s. The name must keep something once spaces and tabs are trimmed.
    const Case cases[] = {
        {"Example", "https://search.example/?q=%s", true},
        {"Example", "http://search.example/find?q=%s&lang=en", true},
        {"Example", "HTTPS://search.example/?q=%s", true},
        {"Example", "https://search.example/?q=%s&again=%s", true},
        {"Example", "https://search.example/", false},         // no placeholder
        {"Example", "https://search.example/?q=%S", false},    // capital S is no placeholder
        {"Example", "ftp://search.example/?q=%s", false},
        {"Example", "zododezozod://results?q=%s", false},
        {"Example", "https:%s", false},                        // no host
        {"Example", "mailto:%s@example.org", false},
        {"Example", "%s", false},                              // no scheme
        {"Example", "https://exa mple.org/?q=%s", false},      // does not parse
        {"  \t ", "https://search.example/?q=%s", false},      // blank name
        {"", "https://search.example/?q=%s", false},
        {"\n", "https://search.example/?q=%s", true},          // line breaks are not trimmed
    };
    for (const auto& c : cases) {
        SearchEngine engine{.id = "x", .name = c.name, .urlTemplate = c.urlTemplate, .shortcut = ""};
        EXPECT_EQ(engine.isValid(), c.valid) << c.name << " " << c.urlTemplate;
    }
}

TEST(SearchEngineTest, StoredFormHasExactlyFourRequiredKeys) {
    SearchEngine engine{.id = "kagi", .name = "Kagi", .urlTemplate = "https://kagi.example/search?q=%s", .shortcut = "k"};
    // The text is compared exactly, so key order counts: id, name, shortcut, template. The member
    // urlTemplate is stored under the key template.
    EXPECT_EQ(json::write(engine.toJson()),
              R"({"id":"kagi","name":"Kagi","shortcut":"k","template":"https://kagi.example/search?q=%s"})");
    EXPECT_EQ(SearchEngine::fromJson(engine.toJson()), engine);
    for (const char* key : {"id", "name", "template", "shortcut"}) {
        // Each round starts from a complete copy, so one key is missing at a time and its absence
        // alone must throw.
        Json j = engine.toJson();
        j.erase(key);
        EXPECT_THROW(SearchEngine::fromJson(j), JsonError) << key;
    }
}

}  // namespace
}  // namespace quarn
