/*
 * Pins down what an article must satisfy: how reading time follows from its words, when it holds
 * enough paragraph text to count as readable, and which JSON decodes into one. Articles are built
 * directly as a title, an optional byline and a list of blocks, each a kind and a text, so the
 * decoding test can compare its result with a plain value.
 */
#include "tabs/ReaderArticle.hpp"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// Zero words still give one paragraph, with empty text.
ReaderArticle withWords(size_t words, const std::string& separator = " ") {
    std::string text;
    for (size_t i = 0; i < words; ++i) text += (i ? separator : "") + std::string("word");
    return {"Title", std::nullopt, {{"p", text}}};
}

}  // namespace

TEST(ReaderArticle, ReadingMinutes) {
    // The expected minutes fit words divided by 230, rounded half up and never below 1: 344 / 230
    // is 1.496 and gives 1, 345 / 230 is exactly 1.5 and gives 2, 575 / 230 is 2.5 and gives 3.
    const struct {
        size_t words;
        int minutes;
    } cases[] = {{0, 1}, {1, 1}, {344, 1}, {345, 2}, {460, 2}, {574, 2}, {575, 3}, {2300, 10}};
    for (const auto& c : cases) EXPECT_EQ(withWords(c.words).readingMinutes(), c.minutes) << c.words;

    // Words are split at blanks and line feeds only; empty pieces do not count.
    ReaderArticle a{"T", "By", {{"h1", "one  two\nthree"}, {"pre", "a\tb"}, {"li", "   "}}};
    EXPECT_EQ(withWords(345, "\n").readingMinutes(), 2);
    EXPECT_EQ(withWords(345, "\t").readingMinutes(), 1) << "a tab does not split";
    // Four words in all: three in the heading, one in the tab-joined text, none in the blanks.
    EXPECT_EQ(a.readingMinutes(), 1);
}

TEST(ReaderArticle, Equality) {
    const ReaderArticle a{"T", std::nullopt, {{"p", "x"}}};
    EXPECT_EQ(a, (ReaderArticle{"T", std::nullopt, {{"p", "x"}}}));
    EXPECT_NE(a, (ReaderArticle{"T", "", {{"p", "x"}}}));  // absent and empty bylines differ
    EXPECT_NE(a, (ReaderArticle{"T", std::nullopt, {{"li", "x"}}}));
    EXPECT_NE(a, (ReaderArticle{"T", std::nullopt, {{"p", "x"}, {"p", "x"}}}));
}

TEST(ReaderArticle, ReadableWithEnoughParagraphTextAndBlockIdentity) {
    const std::string e299(299, 'e');
    EXPECT_FALSE((ReaderArticle{"T", std::nullopt, {{"p", e299}, {"p", e299}}}.isReadable()));
    // 299 + 301 is exactly 600 characters, which is enough; 299 + 299 above is 598 and falls
    // short.
    EXPECT_TRUE((ReaderArticle{"T", std::nullopt, {{"p", e299}, {"p", e299 + "ee"}}}.isReadable()));
    // Counted in characters: 600 "é" written as e + combining accent are 600, not 1200.
    std::string accents;
    // 599 pairs make 599 characters, one short; counted as code points they would be 1198 and
    // pass.
    for (int i = 0; i < 599; ++i) accents += "e\u0301";
    EXPECT_FALSE((ReaderArticle{"T", std::nullopt, {{"p", accents}}}.isReadable()));
    // Only paragraphs count, however long the rest.
    EXPECT_FALSE((ReaderArticle{"T", std::nullopt, {{"h1", std::string(5000, 'x')}, {"li", std::string(5000, 'x')}}}.isReadable()));

    const ReaderArticle::Block a{"p", "same"}, b{"p", "same"}, c{"li", "same"};
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a.id(), c.id());
    EXPECT_TRUE(a.id().starts_with("p"));
}

TEST(ReaderArticle, DecodesTheScriptsJSON) {
    auto a = ReaderArticle::decode(
        R"({"title":"T","byline":"By","blocks":[{"kind":"h1","text":"H"},{"kind":"aside","text":"any kind"}],"x":1})");
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (ReaderArticle{"T", "By", {{"h1", "H"}, {"aside", "any kind"}}}));

    // No byline key (a page without a body) and a null byline are both absent; empty text is kept.
    EXPECT_EQ(ReaderArticle::decode(R"({"title":"T","blocks":[]})")->byline, std::nullopt);
    EXPECT_EQ(ReaderArticle::decode(R"({"title":"T","byline":null,"blocks":[]})")->byline, std::nullopt);
    EXPECT_EQ(ReaderArticle::decode(R"({"title":"T","byline":"","blocks":[]})")->byline, "");

    // A missing title or block list, a value of the wrong type or a single incomplete block
    // rejects the whole article.
    for (const char* bad : {R"({"blocks":[]})", R"({"title":"T"})", R"({"title":"T","blocks":{}})",
                            R"({"title":"T","byline":3,"blocks":[]})", R"({"title":"T","blocks":[{"kind":"p"}]})",
                            R"({"title":"T","blocks":[{"kind":"p","text":null}]})", "[]", "not json"})
        EXPECT_FALSE(ReaderArticle::decode(bad)) << bad;
}
