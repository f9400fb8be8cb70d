/*
 * Checks that search preferences survive a trip through JSON: the defaults have one exact stored
 * text, changed values read back equal, and reading throws JsonError when a key is gone or a value
 * has the wrong type.
 */
#include "search/SearchPreferences.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(SearchPreferencesTest, DefaultsAndStoredForm) {
    SearchPreferences preferences;
    EXPECT_EQ(json::write(preferences.toJson()),
              R"({"keepSearchHistory":true,"language":"","region":"","safeSearch":true,"showSummary":true,)"
              R"("videoLayoutIsGrid":true})");
    preferences.language = "fr";
    preferences.region = "ca";
    preferences.showSummary = false;
    EXPECT_EQ(SearchPreferences::fromJson(preferences.toJson()), preferences);
    EXPECT_NE(preferences, SearchPreferences{});
}

TEST(SearchPreferencesTest, ReadsOnlyWhenAllSixArePresent) {
    for (const char* key : {"language", "region", "safeSearch", "showSummary", "keepSearchHistory", "videoLayoutIsGrid"}) {
        Json j = SearchPreferences{}.toJson();
        j.erase(key);
        EXPECT_THROW(SearchPreferences::fromJson(j), JsonError) << key;
    }
    Json j = SearchPreferences{}.toJson();
    // A number is not taken for a boolean, so 1 throws instead of reading as true.
    j["safeSearch"] = 1;
    EXPECT_THROW(SearchPreferences::fromJson(j), JsonError);
}

}  // namespace
}  // namespace quarn
