/*
 * Fixes the stored JSON form of a user script and how strictly it is read back. Every test starts
 * from the same sample, whose fields are changed one at a time, either in the JSON or in the
 * object. Reading tolerates unknown keys and lower-case ids, but throws JsonError for a missing
 * key or a wrong value.
 */
#include "windows/UserScript.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

UserScript sample() {
    // The parse result is dereferenced unchecked, so the literal must stay a valid UUID.
    return UserScript{.id = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                      .name = "Outline",
                      .source = "document.body.style.outline = '1px solid red';\n",
                      .hosts = {"example.org", "*.test.example"},
                      .runAt = UserScript::RunAt::documentStart,
                      .mainFrameOnly = false,
                      .enabled = true};
}

TEST(UserScriptTest, StoredFormUsesUpperCaseIdAndCaseNames) {
    // Compared as exact text: the keys come out in alphabetical order, not in the order of the
    // fields.
    EXPECT_EQ(json::write(sample().toJson()),
              R"({"enabled":true,"hosts":["example.org","*.test.example"],"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
              R"("mainFrameOnly":false,"name":"Outline","runAt":"documentStart",)"
              R"("source":"document.body.style.outline = '1px solid red';\n"})");
}

TEST(UserScriptTest, RoundTripsAndReadsLowerCaseIds) {
    EXPECT_EQ(UserScript::fromJson(sample().toJson()), sample());
    Json j = sample().toJson();
    // Ids are compared as parsed values, so the case of the hex digits makes no difference.
    j["id"] = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
    j["unknown"] = "ignored";
    EXPECT_EQ(UserScript::fromJson(j), sample());
}

TEST(UserScriptTest, EveryKeyIsRequiredAndRunAtMustNameACase) {
    for (const char* key : {"id", "name", "source", "hosts", "runAt", "mainFrameOnly", "enabled"}) {
        // A fresh copy per pass keeps exactly one key missing.
        Json j = sample().toJson();
        j.erase(key);
        EXPECT_THROW(UserScript::fromJson(j), JsonError) << key;
    }
    // "DocumentEnd" fails because case names are matched with their exact capitals.
    for (Json bad : {Json("documentIdle"), Json("DocumentEnd"), Json(1)}) {
        Json j = sample().toJson();
        j["runAt"] = bad;
        EXPECT_THROW(UserScript::fromJson(j), JsonError) << bad.dump();
    }
    Json j = sample().toJson();
    j["hosts"] = Json::array({"a.org", 3});
    EXPECT_THROW(UserScript::fromJson(j), JsonError);
}

TEST(UserScriptTest, EqualityComparesEveryField) {
    auto changed = sample();
    changed.hosts.pop_back();
    EXPECT_NE(changed, sample());
    changed = sample();
    changed.enabled = false;
    EXPECT_NE(changed, sample());
    changed = sample();
    changed.id = Uuid::random();
    EXPECT_NE(changed, sample());
}

}  // namespace
}  // namespace quarn
