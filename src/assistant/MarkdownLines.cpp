#include "assistant/MarkdownLines.hpp"

#include <libxml/HTMLparser.h>
#include <md4c.h>

#include <cstdint>
#include <cstdlib>

namespace quarn {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Blanks and tabs only: a carriage return stays part of the line.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

void appendUtf8(std::string& out, uint32_t cp) {
    // Zero, surrogates and values past Unicode become the replacement character.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// md4c hands entities over as typed ("&amp;", "&#38;", "&#x26;"); an unknown
// name stays as typed.
std::string decodeEntity(std::string_view raw) {
    if (raw.size() < 3 || raw.front() != '&' || raw.back() != ';') return std::string(raw);
    std::string_view body = raw.substr(1, raw.size() - 2);
    std::string out;
    if (body.front() == '#') {
        body.remove_prefix(1);
        int base = 10;
        if (!body.empty() && (body.front() == 'x' || body.front() == 'X')) {
            base = 16;
            body.remove_prefix(1);
        }
        if (body.empty() || body.size() > 7) return std::string(raw);
        std::string digits(body);
        char* end = nullptr;
        unsigned long cp = std::strtoul(digits.c_str(), &end, base);
        if (*end != '\0') return std::string(raw);
        appendUtf8(out, uint32_t(cp));
        return out;
    }
    std::string name(body);
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
    if (!entity) return std::string(raw);
    appendUtf8(out, entity->value);
    return out;
}

bool isThematicBreak(std::string_view t) {
    char marker = t.front();
    if (marker != '*' && marker != '-' && marker != '_') return false;
    int count = 0;
    for (char c : t) {
        if (c == marker) ++count;
        else if (!isBlank(c)) return false;
    }
    return count >= 3;
}

// The line as md4c must see it so that it stays one paragraph: a character
// that would open a block (list marker, quote, fence, heading, rule, link
// definition) gets a backslash, which shows it as typed. Only what would open
// a block is escaped, so "**bold**" or "[link](x)" at the start still work.
std::string escapeBlockOpener(std::string_view t) {
    std::string line(t);
    if (t.empty()) return line;
    char first = t.front();
    bool listMarker = (first == '*' || first == '-' || first == '+') && (t.size() == 1 || isBlank(t[1]));
    bool fence = (first == '`' || first == '~') && t.size() >= 3 && t[1] == first && t[2] == first;
    bool linkDefinition = first == '[' && t.find("]:") != std::string_view::npos &&
                          t.find(']') == t.find("]:");
    if (first == '#' || first == '>' || first == '=' || first == '+' || listMarker || fence || linkDefinition ||
        isThematicBreak(t)) {
        return "\\" + line;
    }
    // An ordered list item: up to nine digits, then "." or ")" and a blank or the end.
    size_t digits = 0;
    while (digits < t.size() && digits < 10 && t[digits] >= '0' && t[digits] <= '9') ++digits;
    if (digits >= 1 && digits <= 9 && digits < t.size() && (t[digits] == '.' || t[digits] == ')') &&
        (digits + 1 == t.size() || isBlank(t[digits + 1]))) {
        line.insert(digits, "\\");
    }
    return line;
}

struct InlineParse {
    std::vector<MarkdownRun> runs;
    int strong = 0, emphasis = 0, code = 0, struck = 0;

    void add(std::string text) {
        if (text.empty()) return;
        MarkdownRun run{std::move(text), strong > 0, emphasis > 0, code > 0, struck > 0};
        if (!runs.empty() && runs.back().sameStyle(run)) {
            runs.back().text += run.text;
        } else {
            runs.push_back(std::move(run));
        }
    }

    void span(MD_SPANTYPE type, int delta) {
        switch (type) {
            case MD_SPAN_STRONG: strong += delta; break;
            case MD_SPAN_EM: emphasis += delta; break;
            case MD_SPAN_CODE: code += delta; break;
            case MD_SPAN_DEL: struck += delta; break;
            // Links, autolinks and images keep only their text; nothing is fetched.
            default: break;
        }
    }
};

int onBlock(MD_BLOCKTYPE, void*, void*) { return 0; }

int onEnterSpan(MD_SPANTYPE type, void*, void* data) {
    static_cast<InlineParse*>(data)->span(type, 1);
    return 0;
}

int onLeaveSpan(MD_SPANTYPE type, void*, void* data) {
    static_cast<InlineParse*>(data)->span(type, -1);
    return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* data) {
    auto* parse = static_cast<InlineParse*>(data);
    std::string_view chunk(text, size);
    switch (type) {
        case MD_TEXT_ENTITY: parse->add(decodeEntity(chunk)); break;
        case MD_TEXT_NULLCHAR: parse->add("\xEF\xBF\xBD"); break;
        case MD_TEXT_BR: parse->add("\n"); break;
        case MD_TEXT_SOFTBR: parse->add(" "); break;
        default: parse->add(std::string(chunk)); break;  // normal, code and (never here) raw HTML
    }
    return 0;
}

}  // namespace

std::string MarkdownLine::plainText() const {
    std::string out;
    for (const auto& run : runs) out += run.text;
    return out;
}

std::vector<MarkdownRun> markdownInlineRuns(std::string_view line) {
    std::string source = escapeBlockOpener(line);
    InlineParse parse;
    MD_PARSER parser{};
    parser.abi_version = 0;
    // Strikethrough on; raw HTML shows as typed; only bracketed autolinks.
    parser.flags = MD_FLAG_STRIKETHROUGH | MD_FLAG_NOHTML;
    parser.enter_block = onBlock;
    parser.leave_block = onBlock;
    parser.enter_span = onEnterSpan;
    parser.leave_span = onLeaveSpan;
    parser.text = onText;
    if (md_parse(source.data(), MD_SIZE(source.size()), &parser, &parse) != 0) {
        if (line.empty()) return {};
        return {MarkdownRun{std::string(line)}};
    }
    return std::move(parse.runs);
}

std::vector<MarkdownLine> markdownLines(std::string_view text) {
    std::vector<MarkdownLine> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view t = trimBlanks(text.substr(start, end - start));
        start = end + 1;
        if (t.empty()) continue;
        MarkdownLine line;
        if (t.front() == '#') {
            line.kind = MarkdownLine::Kind::heading;
            size_t hashes = t.find_first_not_of('#');
            line.runs = markdownInlineRuns(trimBlanks(hashes == std::string_view::npos ? "" : t.substr(hashes)));
        } else if (t.size() >= 2 && (t[0] == '-' || t[0] == '*') && t[1] == ' ') {
            line.kind = MarkdownLine::Kind::bullet;
            // Leading blanks of the item's text are dropped so that they never make a code block.
            line.runs = markdownInlineRuns(trimBlanks(t.substr(2)));
        } else if (t.front() == '|') {
            line.kind = MarkdownLine::Kind::table;
            line.runs = {MarkdownRun{std::string(t)}};
        } else {
            line.runs = markdownInlineRuns(t);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace quarn
