#include "assistant/MarkdownLines.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// One line as "<kind>:" followed by its runs, each as "{flags}text" where the
// flags are b(old), i(talic), c(ode) and s(truck); a plain run has no braces.
std::string describe(const MarkdownLine& line) {
    static const char* kinds[] = {"H", "B", "T", "P"};
    std::string out = std::string(kinds[int(line.kind)]) + ":";
    for (const auto& run : line.runs) {
        std::string flags;
        if (run.bold) flags += 'b';
        if (run.italic) flags += 'i';
        if (run.code) flags += 'c';
        if (run.strikethrough) flags += 's';
        out += flags.empty() ? run.text : "{" + flags + "}" + run.text;
        out += "|";
    }
    return out;
}

std::vector<std::string> describe(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& line : markdownLines(text)) out.push_back(describe(line));
    return out;
}

TEST(MarkdownLinesTest, LinesToRuns) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        // Headings: any number of "#", a blank not needed; only "#" is an empty heading.
        {"# a", {"H:a|"}},
        {"### a", {"H:a|"}},
        {"#a", {"H:a|"}},
        {"###", {"H:"}},
        {"## **x** > y", {"H:{b}x| > y|"}},
        // Bullets need the marker and a blank; indentation is dropped.
        {"- a", {"B:a|"}},
        {"* a *b*", {"B:a |{i}b|"}},
        {"    - nested", {"B:nested|"}},
        {"-     four blanks", {"B:four blanks|"}},
        {"- - inner", {"B:- inner|"}},
        {"-a", {"P:-a|"}},
        {"*a", {"P:*a|"}},
        {"---", {"P:---|"}},
        {"***", {"P:***|"}},
        // Block syntax other than the three kinds stays as typed.
        {"> quoted", {"P:> quoted|"}},
        {"1. first", {"P:1. first|"}},
        {"```cpp", {"P:```cpp|"}},
        {"[x]: https://a.test", {"P:[x]: https://a.test|"}},
        {"+ plus", {"P:+ plus|"}},
        // Inline styles.
        {"**b**", {"P:{b}b|"}},
        {"a *i* `c` ~~s~~ ***bi***", {"P:a |{i}i| |{c}c| |{s}s| |{bi}bi|"}},
        {"| a | **b** |", {"T:| a | **b** ||"}},
        {"|---|---|", {"T:|---|---||"}},
        // Links keep their text; images their alternative text.
        {"see [the docs](https://a.test/x) now", {"P:see the docs now|"}},
        {"[**bold link**](https://a.test)", {"P:{b}bold link|"}},
        {"at <https://a.test/p>", {"P:at https://a.test/p|"}},
        {"bare https://a.test stays", {"P:bare https://a.test stays|"}},
        {"![a cat](https://img.test/cat.png)", {"P:a cat|"}},
        // Raw HTML as typed, entities decoded.
        {"<b>x</b>", {"P:<b>x</b>|"}},
        {"&amp; &lt;&#65;&#x42;&copy; &nosuch; &#0;", {"P:& <AB\u00a9 &nosuch; \ufffd|"}},
        {"a\\*b", {"P:a*b|"}},
        // Blank lines add nothing; blanks and tabs are trimmed, a carriage return is not a blank.
        {"one\n\n\n  two\t", {"P:one|", "P:two|"}},
        {" \t \n\n", {}},
        {"", {}},
        {"same\nsame", {"P:same|", "P:same|"}},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(c.text), c.lines) << c.text;
}

TEST(MarkdownLinesTest, CarriageReturnLinesStayOneItemEach) {
    auto lines = markdownLines("# Title\r\n- item\r\nplain\r\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].kind, MarkdownLine::Kind::heading);
    EXPECT_EQ(lines[1].kind, MarkdownLine::Kind::bullet);
    EXPECT_EQ(lines[2].kind, MarkdownLine::Kind::paragraph);
    EXPECT_EQ(lines[2].plainText().substr(0, 5), "plain");
}

}  // namespace
}  // namespace quarn
