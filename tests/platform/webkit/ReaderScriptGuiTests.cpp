/*
 * Loads pages into a live WebKit view, runs the bundled reader script on them and checks the
 * article that comes back. The script runs in the internal content world and answers with JSON,
 * which ReaderArticle::decode turns into a title, an optional byline and a list of typed text
 * blocks. Tests with their own markup hand it to the loading form of extract(). The form without
 * arguments reads the page already in the view, so a load must have finished first. One view
 * serves a whole test, and each load replaces the page before it.
 */
#include "support/gui/GuiTest.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "tabs/BundledPageScripts.hpp"
#include "tabs/ContentWorlds.hpp"
#include "tabs/ReaderArticle.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

using namespace quarn;
using quarn::test::evaluate;
using quarn::test::loadAndWait;
using quarn::test::loadHtmlAndWait;

namespace {

using Blocks = std::vector<ReaderArticle::Block>;

// The reader script against pages in a real web view.
class ReaderScriptTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no page or script state carries
    // over from one test to the next.
    void SetUp() override {
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
        gtk_window_present(GTK_WINDOW(window));
    }
    // GTK keeps a toplevel window alive until it is destroyed explicitly. The window owns the
    // view, so this call releases both.
    void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

    // The article the script extracts from the current page.
    ReaderArticle extract() {
        const std::string json = evaluate(view, std::string(bundledPageScript("reader.js")), internalContentWorld);
        auto article = ReaderArticle::decode(json);
        // ASSERT macros cannot be used in a function that returns a value. A decoding failure is
        // therefore recorded here and the test goes on with an empty article.
        if (!article) ADD_FAILURE() << "undecodable: " << json.substr(0, 300);
        return article.value_or(ReaderArticle{});
    }
    // A caller that passes its own head replaces the default title too, so it has to bring one if
    // the title matters.
    ReaderArticle extract(const std::string& body, const std::string& head = "<title>Page</title>") {
        const std::string html = "<!doctype html><html><head><meta charset='utf-8'>" + head + "</head><body>" + body +
                                 "</body></html>";
        EXPECT_TRUE(loadHtmlAndWait(view, html, "https://reader.example/article"));
        return extract();
    }

    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
};

// The filler is ASCII, so the length in bytes is also the length in UTF-16 units, and tests can
// aim exactly at a limit.
std::string para(size_t length, char c = 'x') { return "<p>" + std::string(length, c) + "</p>"; }

}  // namespace

TEST_F(ReaderScriptTest, AContainerNeeds400UnitsOfParagraphText) {
    const std::string outside = "<p>Outside the container</p>";
    // Tries both sides of the limit: 299 + 100 units make 399, and 300 + 100 make 400.
    for (size_t score : {399u, 400u}) {
        SCOPED_TRACE(score);
        auto article = extract(outside + "<article>" + para(score - 100) + para(100, 'y') + "</article>");
        // The outside paragraph gives the root away. Reading the body yields three blocks, reading
        // the article only two.
        const bool usesBody = article.blocks.size() == 3;
        EXPECT_EQ(usesBody, score == 399) << "below 400 the body is the root";
        // The paragraph of y comes last whichever root was chosen, so this check holds for both
        // scores.
        EXPECT_EQ(article.blocks.back(), (ReaderArticle::Block{"p", std::string(100, 'y')}));
        EXPECT_EQ(article.title, "Page");
    }
}

TEST_F(ReaderScriptTest, AmongEquallyScoredCandidatesTheFirstWins) {
    // All three candidates are above 400, so the minimum does not decide here. The letter in the
    // result tells which container was taken.
    auto article = extract("<div class='post'>" + para(450, 'a') + "</div><main>" + para(450, 'b') +
                           "</main><div id='content'>" + para(449, 'c') + "</div>");
    EXPECT_EQ(article.blocks, (Blocks{{"p", std::string(450, 'a')}}));

    // A later, higher-scored candidate wins.
    article = extract("<main>" + para(450, 'a') + "</main><article>" + para(451, 'b') + "</article>");
    // 451 beats 450 although the main element comes first in the page, so position only settles
    // ties.
    EXPECT_EQ(article.blocks, (Blocks{{"p", std::string(451, 'b')}}));
}

TEST_F(ReaderScriptTest, BlocksByKind) {
    auto article = extract(
        "<h1>Title</h1><h2>Two</h2><h3>Three</h3><h4>Four</h4><h5>Five</h5><h6>Six</h6>"
        "<p>A paragraph.</p><p>x</p><h2>Y</h2>"
        "<blockquote><p>First quoted.</p><p>Second quoted.</p></blockquote>"
        "<ul><li>Parent<ul><li>Child A</li><li>Child B</li></ul></li><li>Plain item</li></ul>"
        "<ol><li><p>Item as paragraph</p></li></ol>"
        "<pre>  line one\n    line two  </pre>"
        "<p>   </p>");
    // Vector equality compares order and number too, so a missing, repeated or extra block fails.
    // The blank paragraph at the end of the page leaves no entry, and the pre block loses its
    // outer spaces but keeps its inner indentation.
    EXPECT_EQ(article.blocks, (Blocks{
                                  {"h1", "Title"},
                                  {"h2", "Two"},
                                  {"h3", "Three"},
                                  {"h3", "Four"},  // h4 joins h3; h5 and h6 are no blocks
                                  {"p", "A paragraph."},  // one character is no paragraph...
                                  {"h2", "Y"},            // ...but is a heading
                                  {"quote", "First quoted.\n\nSecond quoted."},
                                  {"li", "Child A"},  // an item holding a list gives way to its items
                                  {"li", "Child B"},
                                  {"li", "Plain item"},
                                  {"li", "Item as paragraph"},  // its text once, as the item
                                  {"pre", "line one\n    line two"},
                              }));
}

TEST_F(ReaderScriptTest, PageFurnitureIsSkipped) {
    auto article = extract(
        "<header><h1>Site</h1></header><nav><p>Menu entry</p></nav>"
        "<p>Kept paragraph</p>"
        "<aside><p>Aside text</p></aside><form><p>Form text</p></form>"
        "<figure><img alt=''><figcaption>Caption</figcaption><p>After caption</p></figure>"
        "<div aria-hidden='true'><p>Hidden</p></div><div class='ad'><p>Buy</p></div>"
        "<div class='share'><p>Share</p></div><div class='comments'><p>Comment</p></div>"
        "<noscript><p>No script</p></noscript><footer><p>Footer</p></footer>");
    // Nearly every skipped element holds a paragraph that would be a block elsewhere, so one leak
    // changes the list. The figure goes as a whole, including the paragraph after its caption.
    EXPECT_EQ(article.blocks, (Blocks{{"p", "Kept paragraph"}}));
}

TEST_F(ReaderScriptTest, TextsAndBlockCountsAreCapped) {
    // A cut never splits a character written as two UTF-16 units.
    auto article = extract(para(25000) + "<p>" + std::string(19999, 'z') + "\U0001F600 tail</p>");
    ASSERT_EQ(article.blocks.size(), 2u);
    EXPECT_EQ(article.blocks[0].text, std::string(20000, 'x'));
    // The emoji would fill units 20000 and 20001. Cutting at 20000 would leave half of it, so the
    // text ends one unit earlier.
    EXPECT_EQ(article.blocks[1].text, std::string(19999, 'z'));

    std::string many;
    for (int i = 0; i < 2100; ++i) many += "<p>Paragraph " + std::to_string(i) + "</p>";
    article = extract(many);
    ASSERT_EQ(article.blocks.size(), 2000u);
    // Numbering starts at 0, so 1999 is the 2000th paragraph: the cap keeps the first blocks and
    // drops the last 100.
    EXPECT_EQ(article.blocks.back().text, "Paragraph 1999");
}

TEST_F(ReaderScriptTest, TheBylineComesFromTheWholeDocument) {
    auto article = extract("<article>" + para(500) + "</article>",
                           "<title>T</title><meta name='author' content='  Jane Doe  '>");
    EXPECT_EQ(article.byline, "Jane Doe");

    article = extract("<div class='byline'> By " + std::string(300, 'w') + "</div><article>" + para(500) +
                      "</article>");
    // The leading space is trimmed before the cut, so "By " takes 3 units and leaves 197 of the
    // 200 for the name.
    EXPECT_EQ(article.byline, "By " + std::string(197, 'w')) << "cut to 200";

    article = extract(para(10));
    EXPECT_EQ(article.byline, "") << "no byline element: empty, not absent";

    // Without a body there is nothing to read and no byline at all.
    ASSERT_TRUE(loadHtmlAndWait(view, "<!doctype html><title>Bodiless</title><p>text</p>", "https://reader.example/"));
    // The HTML parser creates a body even when the markup has none, so it has to be removed by
    // script. The closing 'ok' makes the result a plain string instead of the removed node.
    evaluate(view, "document.documentElement.removeChild(document.body); 'ok'");
    const std::string json = evaluate(view, std::string(bundledPageScript("reader.js")), internalContentWorld);
    EXPECT_EQ(json.find("byline"), std::string::npos) << json;
    // The fallback title differs from the expected one, so JSON that cannot be decoded fails the
    // comparison below.
    article = ReaderArticle::decode(json).value_or(ReaderArticle{"undecodable", "", {}});
    EXPECT_EQ(article, (ReaderArticle{"Bodiless", std::nullopt, {}}));
}

// Two documentation pages that Debian ships as HTML (bash-doc, installed by
// scripts/install-deps): the man page and the reference manual.
TEST_F(ReaderScriptTest, ReadsRealDocumentationPages) {
    const struct {
        const char* file;
        const char* title;
        ReaderArticle::Block heading;
        const char* phrase;  // in some paragraph
    } pages[] = {
        {"/usr/share/doc/bash/bash.html", "Man page of BASH", {"h2", "DESCRIPTION"},
         "is intended to be a conformant implementation"},
        {"/usr/share/doc/bash/bashref.html", "Bash Reference Manual", {"h2", "1 Introduction"},
         "Bash is the shell, or command language interpreter"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.file);
        ASSERT_TRUE(std::filesystem::exists(page.file)) << "scripts/install-deps installs bash-doc";
        ASSERT_TRUE(loadAndWait(view, std::string("file://") + page.file));
        auto article = extract();
        EXPECT_EQ(article.title, page.title);
        EXPECT_GT(article.blocks.size(), 100u);
        EXPECT_LE(article.blocks.size(), 2000u);
        EXPECT_TRUE(article.isReadable());
        EXPECT_GT(article.readingMinutes(), 10);
        // The comparison covers kind and text together, so the heading must be a whole h2 block,
        // not just a phrase found somewhere.
        EXPECT_NE(std::find(article.blocks.begin(), article.blocks.end(), page.heading), article.blocks.end());
        EXPECT_TRUE(std::any_of(article.blocks.begin(), article.blocks.end(), [&](const auto& block) {
            return block.kind == "p" && block.text.find(page.phrase) != std::string::npos;
        }));
        for (const auto& block : article.blocks) {
            EXPECT_FALSE(block.text.empty());
            // An h4 heading is reported as h3, so this kind must not turn up even in pages with
            // deep headings.
            EXPECT_NE(block.kind, "h4");
        }
    }
}
