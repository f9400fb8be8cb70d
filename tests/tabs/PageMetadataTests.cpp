/*
 * Checks that PageMetadata::decode reads the JSON text describing a page and gives either a
 * complete value or nothing. The tests start from fullMetadata(), change the parsed JSON, turn it
 * back into text and decode that. Timing is the one part shown to be optional.
 */
#include "tabs/PageMetadata.hpp"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// Parses a new object on each call, so a test can change its copy without touching the next case.
Json fullMetadata() {
    return Json::parse(R"({
        "title": "Page", "lang": "en", "charset": "UTF-8", "description": "About",
        "canonical": "/canonical", "robots": "noindex", "viewport": "width=device-width", "generator": "Gen 1",
        "social": {"og:title": "Social", "twitter:card": "summary"},
        "headings": [{"level": "H1", "text": "Top"}, {"level": "H2", "text": "Sub"}],
        "images": 3, "imagesWithoutAlt": 1,
        "links": [{"text": "Home", "href": "https://example.com/", "rel": "", "external": false}],
        "resources": [{"name": "https://cdn.example/a.js", "type": "script", "duration": 12, "start": 40,
                       "size": 0, "protocol": "http/1.1"}],
        "timing": {"domContentLoaded": 120, "load": 180, "ttfb": 30, "transfer": 2048}
    })");
}

}  // namespace

TEST(PageMetadata, DecodesEveryField) {
    auto m = PageMetadata::decode(fullMetadata().dump());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->title, "Page");
    EXPECT_EQ(m->canonical, "/canonical");
    EXPECT_EQ(m->social.at("twitter:card"), "summary");
    ASSERT_EQ(m->headings.size(), 2u);
    // The id is level and text joined with nothing between them: "H2" and "Sub" give "H2Sub".
    EXPECT_EQ(m->headings[1].id(), "H2Sub");
    EXPECT_EQ(m->images, 3);
    EXPECT_EQ(m->imagesWithoutAlt, 1);
    EXPECT_EQ(m->links[0], (PageMetadata::Link{"Home", "https://example.com/", "", false}));
    EXPECT_EQ(m->resources[0], (PageMetadata::Resource{"https://cdn.example/a.js", "script", 12, 40, 0, "http/1.1"}));
    EXPECT_EQ(m->timing, (PageMetadata::Timing{120, 180, 30, 2048}));
    // A key that toJson left out or named differently would make the second value differ or fail
    // to decode.
    EXPECT_EQ(PageMetadata::decode(m->toJson().dump()), m) << "round trip";
}

TEST(PageMetadata, TimingMayBeMissingOrNull) {
    // A missing key and an explicit null must both decode, with an empty timing.
    for (bool null : {false, true}) {
        Json j = fullMetadata();
        if (null)
            j["timing"] = nullptr;
        else
            j.erase("timing");
        auto m = PageMetadata::decode(j.dump());
        ASSERT_TRUE(m) << null;
        EXPECT_FALSE(m->timing);
    }
}

TEST(PageMetadata, AMissingKeyOrAWrongTypeGivesNothing) {
    // Values are never converted: 1.5 or true is no count and "12" is no number. A null is refused
    // for the description though allowed for timing, and a timing that is present must have its
    // load value.
    const struct {
        const char* name;
        std::function<void(Json&)> change;
    } cases[] = {
        {"no title", [](Json& j) { j.erase("title"); }},
        {"no links", [](Json& j) { j.erase("links"); }},
        {"null description", [](Json& j) { j["description"] = nullptr; }},
        {"fractional image count", [](Json& j) { j["images"] = 1.5; }},
        {"boolean count", [](Json& j) { j["imagesWithoutAlt"] = true; }},
        {"text as number", [](Json& j) { j["resources"][0]["duration"] = "12"; }},
        {"external as number", [](Json& j) { j["links"][0]["external"] = 1; }},
        {"social value not text", [](Json& j) { j["social"]["og:x"] = 3; }},
        {"timing without load", [](Json& j) { j["timing"].erase("load"); }},
        {"heading without level", [](Json& j) { j["headings"][0].erase("level"); }},
        {"not an object", [](Json& j) { j = Json::array(); }},
    };
    for (const auto& c : cases) {
        // Each case starts from a valid body, so its one change is the sole reason for the
        // refusal.
        Json j = fullMetadata();
        c.change(j);
        EXPECT_FALSE(PageMetadata::decode(j.dump())) << c.name;
    }
    // The byte 0xFF can't occur in UTF-8. Here and for empty text decode has to return nothing; an
    // exception that got out would fail the test.
    EXPECT_FALSE(PageMetadata::decode("{\"title\": \"\xff\"}")) << "not UTF-8";
    EXPECT_FALSE(PageMetadata::decode(""));
}
