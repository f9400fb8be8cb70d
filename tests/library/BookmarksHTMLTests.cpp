/*
 * Tests the bookmark file writer and reader against golden files, hand-written input and each
 * other. Expected trees are built with link and folder, which leave the id empty; parseWithoutIds
 * checks the ids the reader made up and then blanks them, so that parsed and expected trees
 * compare with ==. Tables of small cases pin the rules for nesting, attributes, dates, tags and
 * character references. The later tests use huge input, such as folder chains far deeper than the
 * depth limit and texts of a million characters.
 */
#include "library/BookmarksHTML.hpp"

#include "base/Uuid.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace quarn;

namespace {

Date at(double seconds) { return dateFromSecondsSince1970(seconds); }

// Binary mode keeps the file's line ends as they are. If the file cannot be opened, the failure is
// recorded and an empty text is returned, so the caller's comparison fails as well.
std::string fixture(const char* name) {
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/tests/library/fixtures/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The empty id, missing parent and position 0 are what checkAndClearIds leaves in a parsed node.
// Other values here would make equal trees compare as different.
BookmarkNode link(std::string title, std::string url, double created, std::vector<std::string> tags = {}) {
    return {Bookmark{"", std::nullopt, false, std::move(title), std::move(url), std::move(tags), 0, at(created)}, {}};
}

BookmarkNode folder(std::string title, double created, std::vector<BookmarkNode> children) {
    return {Bookmark{"", std::nullopt, true, std::move(title), std::nullopt, {}, 0, at(created)}, std::move(children)};
}

// Ids are new on every read: check them, then blank them for comparing.
void checkAndClearIds(std::vector<BookmarkNode>& nodes, std::set<std::string>& seen) {
    for (auto& node : nodes) {
        EXPECT_TRUE(Uuid::parse(node.bookmark.id)) << node.bookmark.id;
        // One set serves the whole recursion, so an id used twice is caught even when the two
        // nodes sit in different folders.
        EXPECT_TRUE(seen.insert(node.bookmark.id).second);
        EXPECT_FALSE(node.bookmark.parentID);
        EXPECT_EQ(node.bookmark.position, 0);
        node.bookmark.id.clear();
        // The recursion is as deep as the tree. The trees that come here were made by the reader,
        // which stops nesting at kBookmarkFolderDepthLimit.
        checkAndClearIds(node.children, seen);
    }
}

std::vector<BookmarkNode> parseWithoutIds(std::string_view text) {
    auto nodes = parseBookmarksHTML(text);
    std::set<std::string> seen;
    checkAndClearIds(nodes, seen);
    return nodes;
}

// The tree of the exported fixture file, with creation times to the whole second.
std::vector<BookmarkNode> exportedTree() {
    // Whole seconds are needed because the writer cuts fractions off, so they would not come back
    // from the file. The &, < and quotes exercise escaping on the way out and decoding on the way
    // back.
    return {
        folder("Toolbar & Friends", 1700000000,
               {link("Quarn <Docs>", "https://docs.example/?a=1&b=\"2\"", 1700000100, {"docs", "reference"}),
                folder("Empty", 1700000200, {}),
                folder("Nested", 1700000300, {link("Deep link", "http://deep.example/path", 1700000400)})}),
        link("FTP mirror", "ftp://ftp.example/pub/", 1600000000, {"archive"}),
        link("Local file", "file:///home/user/notes.html", 1500000000),
    };
}

std::string lines(std::initializer_list<const char*> list) {
    std::string out;
    for (const char* line : list) out += std::string(line) + "\n";
    return out;
}

}  // namespace

namespace quarn {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// BookmarkNode. Printing the children calls it again, down through the whole subtree.
void PrintTo(const BookmarkNode& node, std::ostream* out) {
    *out << "{" << (node.bookmark.isFolder ? "folder " : "") << ::testing::PrintToString(node.bookmark.title) << " "
         << node.bookmark.url.value_or("-") << " " << ::testing::PrintToString(node.bookmark.tags) << " "
         << std::fixed << secondsSince1970(node.bookmark.createdAt) << " " << ::testing::PrintToString(node.children)
         << "}";
}
}  // namespace quarn

TEST(BookmarksHTML, ExportEqualsTheGoldenFile) {
    EXPECT_EQ(kBookmarksHTMLHead.size(), 206u);
    auto tree = exportedTree();
    // Fractions of a second are cut off; a bookmark without an address writes nothing.
    tree[0].bookmark.createdAt = at(1700000000.7);
    tree[0].children.push_back({Bookmark{"", std::nullopt, false, "No address", std::nullopt, {}, 0, at(1)}, {}});
    EXPECT_EQ(bookmarksHTMLDocument(tree), fixture("bookmarks-export.html"));
}

TEST(BookmarksHTML, GoldenFileReadsBackToTheSameTree) {
    // The fraction of a second and the bookmark without an address, which the export test adds,
    // are not written. So the unchanged exportedTree() is what comes back.
    EXPECT_EQ(parseWithoutIds(fixture("bookmarks-export.html")), exportedTree());
}

TEST(BookmarksHTML, WritesAtTheGivenDepth) {
    std::string out = "before\n";
    // The writer appends and keeps what out already holds. Depth 1 stands for four blanks, and the
    // children of a folder go one depth further, so the link gets eight.
    appendBookmarksHTML({folder("F", 1.9, {link("a \"quoted\" &amp; <b>", "https://a/", -1.5, {"x", "y&z"})})}, 1, out);
    // Times are cut towards zero: 1.9 becomes 1 and -1.5 becomes -1, where rounding down would
    // give -2. The title's own &amp; is escaped once more to &amp;amp;, or reading it back would
    // give a bare &.
    EXPECT_EQ(out, lines({"before",
                          "    <DT><H3 ADD_DATE=\"1\">F</H3>",
                          "    <DL><p>",
                          "        <DT><A HREF=\"https://a/\" ADD_DATE=\"-1\" TAGS=\"x,y&amp;z\">"
                          "a &quot;quoted&quot; &amp;amp; &lt;b&gt;</A>",
                          "    </DL><p>"}));
    out.clear();
    appendBookmarksHTML({link("top", "https://t/", 5)}, 0, out);
    EXPECT_EQ(out, "<DT><A HREF=\"https://t/\" ADD_DATE=\"5\">top</A>\n");
}

TEST(BookmarksHTML, ReadsAFileOfAnotherBrowser) {
    const auto before = std::chrono::system_clock::now();
    auto nodes = parseWithoutIds(fixture("bookmarks-other-browser.html"));
    const auto after = std::chrono::system_clock::now();

    // "Files" has ADD_DATE="0": it gets the time of reading.
    ASSERT_EQ(nodes.size(), 4u);
    const Date filesDate = nodes[1].bookmark.createdAt;
    EXPECT_GE(filesDate, before);
    EXPECT_LE(filesDate, after);
    std::vector<BookmarkNode> expected = {
        folder("Bookmarks Toolbar", 1688000000,
               {link("Tom & Jerry's \"Daily\" News <EN>", "https://www.example.org/news?id=7&lang=en", 1688000100,
                     {"news", "daily"}),
                folder("Recipes", 1688000400,
                       {link("Pasta &amp; Sauce&nbsp;&#8212; quick", "https://food.example/pasta", 1688000401,
                             {"pasta", "italian"}),
                        link("Soup", "https://food.example/soup", 1688000402),
                        link("HTTPS://FOOD.EXAMPLE/Bread", "HTTPS://FOOD.EXAMPLE/Bread", 1688000403)})}),
        link("Files", "ftp://files.example/pub/", secondsSince1970(filesDate)),
        link("Tag over two lines", "https://multi.example/", 1.7e9),
        folder("Other Bookmarks", 1688000500, {link("Doc", "file:///home/user/doc.pdf", 1688000501)}),
    };
    // The expected date went through a double, which near 1.7e9 seconds moves in steps of about
    // 0.24 microseconds. The parsed date takes the same way through seconds and back, or the two
    // could differ by a part of such a step.
    nodes[1].bookmark.createdAt = at(secondsSince1970(filesDate));
    EXPECT_EQ(nodes, expected);
}

// The cases show how headings pair with lists. An H3 waits for the next DL and becomes a folder
// when that list opens; a second H3 before then takes its place, so First with date 1 is gone and
// Second with date 2 owns the list. A DL without a waiting heading opens no folder, and its links
// join the level around it.
TEST(BookmarksHTML, ReaderToleratesDamagedNesting) {
    // Links that are expected back carry an ADD_DATE, as the reader would otherwise put in the
    // time of reading and the trees could not be compared. A link without text takes its address
    // as the title, while an empty folder title stays empty.
    struct Case {
        const char* what;
        std::string html;
        std::vector<BookmarkNode> expected;
    } cases[] = {
        {"a folder without a list is dropped",
         "<DL><p><DT><H3 ADD_DATE=\"5\">Lost</H3><DT><A HREF=\"https://a/\" ADD_DATE=\"6\">A</A></DL>",
         {link("A", "https://a/", 6)}},
        {"a later H3 replaces one that never opened",
         "<DT><H3 ADD_DATE=\"1\">First</H3><DT><H3 ADD_DATE=\"2\">Second</H3><DL><p>"
         "<DT><A HREF=\"https://a/\" ADD_DATE=\"3\">A</A></DL><p>",
         {folder("Second", 2, {link("A", "https://a/", 3)})}},
        {"extra closing lists are ignored",
         "</DL></DL><DT><A HREF=\"https://a/\" ADD_DATE=\"3\">A</A></DL>",
         {link("A", "https://a/", 3)}},
        {"folders left open are closed",
         "<DL><DT><H3 ADD_DATE=\"1\">Outer</H3><DL><DT><H3 ADD_DATE=\"2\">Inner</H3><DL>"
         "<DT><A HREF=\"https://a/\" ADD_DATE=\"3\">A</A>",
         {folder("Outer", 1, {folder("Inner", 2, {link("A", "https://a/", 3)})})}},
        {"an empty folder title stays empty",
         "<DT><H3 ADD_DATE=\"1\">  </H3><DL></DL>",
         {folder("", 1, {})}},
        {"\"<>\" ends the reading",
         "<DT><A HREF=\"https://a/\" ADD_DATE=\"3\">A</A><><DT><A HREF=\"https://b/\" ADD_DATE=\"4\">B</A>",
         {link("A", "https://a/", 3)}},
        {"a final tag without \">\" runs to the end",
         "<DT><A HREF=\"https://a/\" ADD_DATE=\"3\"",
         {link("https://a/", "https://a/", 3)}},
        {"text that is not a bookmark file", "just some text, no tags", {}},
        {"an \"a\" tag needs a blank, a line feed or a tab after the name",
         "<ABBR HREF=\"https://a/\">x</ABBR><A\tHREF=\"https://b/\" ADD_DATE=\"2\">B</A><A\rHREF=\"https://c/\">C</A>",
         {link("B", "https://b/", 2)}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseWithoutIds(c.html), c.expected) << c.what;
}

TEST(BookmarksHTML, ReaderAttributeRules) {
    struct Case {
        const char* tag;
        std::optional<std::string> url;  // none: the link is skipped
        // A written date must be a finite number above zero that fills the whole value: 12.5, 1e3
        // and +7 count, while 12abc, inf, -5 and a value with a leading blank fall back.
        double date;                     // 0: the time of reading
        // Tags are split at commas, trimmed, put in lower case and kept once: ",,One, two ,ONE,"
        // gives one and two, as the empty pieces and the repeated ONE are dropped.
        std::vector<std::string> tags;
    } cases[] = {
        {"A HREF=\"https://a/\" ADD_DATE=\"12\"", "https://a/", 12, {}},
        {"a href='https://a/' add_date='12.5'", "https://a/", 12.5, {}},
        {"A HREF=https://a/ ADD_DATE=1e3", "https://a/", 1000, {}},
        {"A HREF=\"  https://a/  \" ADD_DATE=\"+7\"", "https://a/", 7, {}},
        {"A HREF = \"https://a/\"", "https://a/", 0, {}},  // blanks around "=" as HTML allows them
        {"A HREF= \"https://a/\"", "https://a/", 0, {}},
        {"A HREF=", std::nullopt, 0, {}},
        {"A XHREF=\"https://x/\" HREF=\"https://a/\"", "https://a/", 0, {}},
        {"A HREF=\"https://a/", "https://a/", 0, {}},  // unterminated quote runs to the end
        {"A HREF=\"javascript:void(0)\"", std::nullopt, 0, {}},
        {"A HREF=\"data:text/plain,x\"", std::nullopt, 0, {}},
        {"A HREF=\"about:blank\"", std::nullopt, 0, {}},
        {"A HREF=\"relative/path\"", std::nullopt, 0, {}},
        {"A HREF=\"FTP://files.example/\"", "FTP://files.example/", 0, {}},
        {"A HREF=\"https://a/\" ADD_DATE=\"0\"", "https://a/", 0, {}},
        {"A HREF=\"https://a/\" ADD_DATE=\"-5\"", "https://a/", 0, {}},
        {"A HREF=\"https://a/\" ADD_DATE=\"yesterday\"", "https://a/", 0, {}},
        {"A HREF=\"https://a/\" ADD_DATE=\"12abc\"", "https://a/", 0, {}},
        {"A HREF=\"https://a/\" ADD_DATE=\"inf\"", "https://a/", 0, {}},
        {"A HREF=\"https://a/\" ADD_DATE=\" 12\"", "https://a/", 0, {}},
        {"A HREF=\"https://a/\" TAGS=\",,One, two ,ONE,\"", "https://a/", 0, {"one", "two"}},
        {"A HREF=\"https://a/\" TAGS=\"a&amp;b\"", "https://a/", 0, {"a&b"}},
        // A name inside another attribute's value is part of that value.
        {"A TITLE=\" href=https://evil/\" HREF=\"https://a/\"", "https://a/", 0, {}},
        {"A TITLE=' HREF=https://evil/'", std::nullopt, 0, {}},
        {"A DATA-X=\"x add_date=5 tags=evil\" HREF=\"https://a/\" ADD_DATE=\"12\"", "https://a/", 12, {}},
        {"A HREF=\"https://a/\" TAGS='x' NOTE='y TAGS=z'", "https://a/", 0, {"x"}},
        {"A HREF=\"https://a/?q=a>b\"", "https://a/?q=a", 0, {}},  // the tag ends at the first ">"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const auto before = std::chrono::system_clock::now();
        auto nodes = parseBookmarksHTML("<" + std::string(c.tag) + ">title</A>");
        const auto after = std::chrono::system_clock::now();
        if (!c.url) {
            EXPECT_TRUE(nodes.empty());
            continue;
        }
        // Goes on to the next row after a failure. ASSERT_EQ would leave the test here and hide
        // the results of the rows that follow.
        if (nodes.size() != 1u) {
            ADD_FAILURE() << "expected one link, read " << nodes.size();
            continue;
        }
        const Bookmark& b = nodes[0].bookmark;
        EXPECT_EQ(b.url, c.url);
        EXPECT_EQ(b.tags, c.tags);
        if (c.date > 0) {
            EXPECT_EQ(b.createdAt, at(c.date));
        } else {
            EXPECT_GE(b.createdAt, before);
            EXPECT_LE(b.createdAt, after);
        }
    }
}

TEST(BookmarksHTML, ReaderDecodesTheFormatsReferencesOnly) {
    // The result of a replacement is not looked at again: &amp;lt; becomes &lt; and stops there.
    // Unknown names, other numbers and &LT; in capitals stay as written, so no text is lost.
    // Blanks, tabs and line feeds around the title are trimmed.
    struct Case {
        const char* written;
        const char* read;
    } cases[] = {
        {"a &amp; b", "a & b"},
        {"&lt;tag&gt;", "<tag>"},
        {"&quot;q&quot; &#39;s&#39; &apos;t&apos;", "\"q\" 's' 't'"},
        {"&amp;lt;", "&lt;"},  // one level only
        {"&amp;amp;", "&amp;"},
        {"&nbsp;&copy;&#8212;&#x2014;", "&nbsp;&copy;&#8212;&#x2014;"},
        {"&LT;", "&LT;"},
        {"\n\t  padded \n ", "padded"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        auto nodes = parseBookmarksHTML("<A HREF=\"https://a/\">" + std::string(c.written) + "</A>");
        ASSERT_EQ(nodes.size(), 1u) << c.written;
        EXPECT_EQ(nodes[0].bookmark.title, c.read) << c.written;
    }
}

TEST(BookmarksHTML, DatesBeyondTheClockRangeStillExport) {
    // 1e300 is a finite number and so counts as a date, unlike inf, but it lies far outside the
    // clock's range and has to be limited to it.
    auto nodes = parseBookmarksHTML("<A HREF=\"https://a/\" ADD_DATE=\"1e300\">far</A>");
    ASSERT_EQ(nodes.size(), 1u);
    std::string out;
    appendBookmarksHTML(nodes, 1, out);
    // A clock that counts nanoseconds in 64 bits ends about 9,223,372,036 seconds after 1970,
    // hence the leading 92 of the largest date that can be written.
    EXPECT_TRUE(out.starts_with("    <DT><A HREF=\"https://a/\" ADD_DATE=\"92")) << out;
    // And what was written reads back to the same time, to the second.
    auto again = parseBookmarksHTML(out);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(again[0].bookmark.createdAt),
              std::chrono::floor<std::chrono::seconds>(nodes[0].bookmark.createdAt));
}

namespace {

std::string numbered(const char* prefix, int n) { return prefix + std::to_string(n); }

// Folders F1..Fn, each inside the one before. Folder Fi holds the bookmark Li before
// its subfolder and the bookmark Bi after it.
std::string nestedFoldersFile(int levels) {
    std::string html(kBookmarksHTMLHead);
    for (int i = 1; i <= levels; ++i) {
        html += "<DT><H3 ADD_DATE=\"1\">" + numbered("F", i) + "</H3>\n<DL><p>\n";
        html += "<DT><A HREF=\"https://" + numbered("l", i) + ".example/\" ADD_DATE=\"2\">" + numbered("L", i) + "</A>\n";
    }
    // Closing list i leads back into folder F(i-1), so the bookmark that follows is named B(i-1).
    // With 2 levels the order is F1, L1, F2, L2, B1, After; the innermost folder gets no B.
    for (int i = levels; i >= 1; --i) {
        html += "</DL><p>\n";
        if (i > 1) html += "<DT><A HREF=\"https://b.example/\" ADD_DATE=\"3\">" + numbered("B", i - 1) + "</A>\n";
    }
    html += "<DT><A HREF=\"https://after.example/\" ADD_DATE=\"4\">After</A>\n";
    html += kBookmarksHTMLTail;
    return html;
}

std::vector<std::string> titles(const std::vector<BookmarkNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& node : nodes) out.push_back(node.bookmark.title);
    return out;
}

// A chain of `levels` folders, each holding a bookmark and the next folder; built and
// taken apart without recursion.
BookmarkNode folderChain(int levels) {
    BookmarkNode node{Bookmark{"", std::nullopt, true, numbered("F", levels), std::nullopt, {}, 0, at(1)}};
    node.children.push_back(link(numbered("L", levels), "https://l.example/", 2));
    for (int i = levels - 1; i >= 1; --i) {
        BookmarkNode parent{Bookmark{"", std::nullopt, true, numbered("F", i), std::nullopt, {}, 0, at(1)}};
        parent.children.push_back(link(numbered("L", i), "https://l.example/", 2));
        // The chain is moved into its parent. Building the list with braces would copy it, since
        // the elements of an initializer list cannot be moved from, and copying the chain again at
        // each level would take quadratic time.
        parent.children.push_back(std::move(node));
        node = std::move(parent);
    }
    return node;
}

}  // namespace

TEST(BookmarksHTML, FoldersDeeperThanTheLimitAreFlattenedIntoTheDeepestOne) {
    constexpr int kLevels = 30'000;
    const int limit = kBookmarkFolderDepthLimit;
    auto nodes = parseBookmarksHTML(nestedFoldersFile(kLevels));

    // The closing lists of flattened folders have to be matched with their own openings. If they
    // closed real folders instead, B bookmarks would climb to the top level and stand between F1
    // and After.
    ASSERT_EQ(titles(nodes), (std::vector<std::string>{"F1", "After"}));
    const BookmarkNode* folder = &nodes[0];
    for (int i = 1; i < limit; ++i) {
        ASSERT_EQ(titles(folder->children), (std::vector<std::string>{numbered("L", i), numbered("F", i + 1),
                                                                       numbered("B", i)}))
            << "level " << i;
        folder = &folder->children[1];
    }
    // The deepest folder holds, in document order, everything below it.
    std::vector<std::string> deepest;
    // With 4 levels and a limit of 2, folder F2 would hold L2, L3, L4, B3, B2: the way down first,
    // then the way back up.
    for (int i = limit; i <= kLevels; ++i) deepest.push_back(numbered("L", i));
    for (int i = kLevels - 1; i >= limit; --i) deepest.push_back(numbered("B", i));
    EXPECT_EQ(folder->bookmark.title, numbered("F", limit));
    EXPECT_EQ(titles(folder->children), deepest);
    for (const auto& child : folder->children) EXPECT_FALSE(child.bookmark.isFolder);

    // Within the limit the writer is exact: the export reads back to the same tree.
    const std::string exported = bookmarksHTMLDocument(nodes);
    EXPECT_NE(exported.find("\n" + std::string(4 * limit, ' ') + "<DT><H3 ADD_DATE=\"1\">" + numbered("F", limit) +
                            "</H3>\n"),
              std::string::npos);
    auto again = parseWithoutIds(exported);
    std::set<std::string> seen;
    checkAndClearIds(nodes, seen);
    // Compared inside EXPECT_TRUE, so that a failure does not print both trees with their tens of
    // thousands of bookmarks.
    EXPECT_TRUE(again == nodes);
}

TEST(BookmarksHTML, WriterFlattensFoldersBeyondTheLimit) {
    constexpr int kLevels = 30'000;
    const int limit = kBookmarkFolderDepthLimit;
    std::vector<BookmarkNode> tree;
    tree.push_back(folderChain(kLevels));

    std::string out;
    appendBookmarksHTML(tree, 1, out);
    // Indentation stops growing at the limit: no line is longer than the deepest bookmark's.
    size_t longest = 0;
    // Measures the lines one by one. It relies on out ending with a line feed: otherwise find
    // would return npos, and start would wrap round to 0.
    for (size_t start = 0; start < out.size();) {
        size_t end = out.find('\n', start);
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    // The chain starts at depth 1, so the folder at the limit is at depth limit and its bookmarks
    // at limit + 1. No title before L30000 is longer than its six characters.
    const std::string deepestLine = std::string(4 * (limit + 1), ' ') + "<DT><A HREF=\"https://l.example/\" ADD_DATE=\"2\">" +
                                    numbered("L", kLevels) + "</A>";
    EXPECT_EQ(longest, deepestLine.size());
    EXPECT_NE(out.find(deepestLine + "\n"), std::string::npos);

    auto read = parseBookmarksHTML(out);
    ASSERT_EQ(read.size(), 1u);
    const BookmarkNode* folder = &read[0];
    for (int i = 1; i < limit; ++i) {
        ASSERT_EQ(titles(folder->children), (std::vector<std::string>{numbered("L", i), numbered("F", i + 1)}));
        folder = &folder->children[1];
    }
    std::vector<std::string> deepest;
    for (int i = limit; i <= kLevels; ++i) deepest.push_back(numbered("L", i));
    EXPECT_EQ(titles(folder->children), deepest);
}

TEST(BookmarkNode, DeepTreesAreTakenApartWithoutOverflowingTheStack) {
    // Far deeper than any stack holds frames for.
    auto chain = std::make_unique<BookmarkNode>(folderChain(300'000));
    EXPECT_EQ(chain->children.size(), 2u);
    // Destroying the outer node has to take down 300,000 levels. Destructors that call each other
    // down the chain would need at least one stack frame per level.
    chain.reset();
    std::vector<BookmarkNode> nodes;
    nodes.push_back(folderChain(300'000));
    nodes = {};
    EXPECT_TRUE(nodes.empty());
}

TEST(BookmarksHTML, LongTextsAreDecodedAndEscapedWhole) {
    std::string escapedTitle;
    // 1 << 20 references of four bytes each make 4 MiB of text that decodes to 1 MiB. Moving the
    // rest of the text at each reference would take quadratic time.
    for (int i = 0; i < (1 << 20); ++i) escapedTitle += "&lt;";
    const std::string title(1 << 20, '<');
    auto nodes = parseBookmarksHTML("<A HREF=\"https://a/\" ADD_DATE=\"5\">" + escapedTitle + "</A>");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(nodes[0].bookmark.title == title);

    std::string out;
    appendBookmarksHTML(nodes, 0, out);
    EXPECT_TRUE(out == "<DT><A HREF=\"https://a/\" ADD_DATE=\"5\">" + escapedTitle + "</A>\n");

    // Many tags in one attribute: all kept, in order, repeats dropped.
    std::string joined;
    std::vector<std::string> expected;
    for (int i = 0; i < 50'000; ++i) {
        // Adds pairs such as Tag7,tag7 that become the same tag in lower case, so 100,000 pieces
        // leave 50,000 tags in the order of their first use.
        joined += numbered("Tag", i) + "," + numbered("tag", i) + ",";
        expected.push_back(numbered("tag", i));
    }
    nodes = parseBookmarksHTML("<A HREF=\"https://a/\" TAGS=\"" + joined + "\">t</A>");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(nodes[0].bookmark.tags == expected);
}

TEST(BookmarksHTML, TagsWithTooManyAttributesAreReadUpToALimit) {
    // The value holds what looks like another attribute, b=c, which a count that ignores the
    // quotes would take for one more.
    auto repeated = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece + std::to_string(i) + "=\"a b=c d\" ";
        return out;
    };
    // The first row has 252 attributes and is read to its end. In the others, 100,000 attributes
    // push the last one past the limit: a late TAGS is dropped from a link that remains, while a
    // late HREF costs the whole link.
    struct Case {
        const char* what;
        std::string tag;
        std::optional<std::string> url;  // none: the link is skipped
        std::vector<std::string> tags;
    } cases[] = {
        // Blanks and "=" inside quoted values do not count as attributes.
        {"a few hundred attributes are read whole",
         "A HREF=\"https://a/\" " + repeated("x", 250) + "TAGS=\"kept\"", "https://a/", {"kept"}},
        {"later attributes of a crafted tag are not read",
         "A HREF=\"https://a/\" " + repeated("x", 100'000) + "TAGS=\"late\"", "https://a/", {}},
        {"nor is a link whose address comes too late",
         "A " + repeated("x", 100'000) + "HREF=\"https://a/\"", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto nodes = parseBookmarksHTML("<" + c.tag + ">t</A>");
        if (!c.url) {
            EXPECT_TRUE(nodes.empty());
            continue;
        }
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].bookmark.url, c.url);
        EXPECT_EQ(nodes[0].bookmark.tags, c.tags);
    }
}
