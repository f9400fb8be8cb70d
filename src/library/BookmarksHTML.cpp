#include "library/BookmarksHTML.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "library/BookmarkStore.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace quarn {

const std::string_view kBookmarksHTMLHead =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<!-- This is an automatically generated file. -->\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks</H1>\n"
    "<DL><p>\n";
const std::string_view kBookmarksHTMLTail = "</DL><p>\n";

namespace {

// The four escapes of the format in one pass. Equivalent to replacing "&" first and
// then "<", ">" and "\"", without rewriting the text once per character.
void appendEscaped(std::string& output, std::string_view raw) {
    for (char c : raw) {
        switch (c) {
            case '&': output += "&amp;"; break;
            case '<': output += "&lt;"; break;
            case '>': output += "&gt;"; break;
            case '"': output += "&quot;"; break;
            default: output += c;
        }
    }
}

// Trims white space and decodes the few references the format uses; "&amp;lt;" becomes
// "&lt;" and not "<". Other references stay as written. One pass from left to right
// gives what replacing each reference in turn ("&amp;" last) would give: every
// reference starts with "&", holds no other, and decodes to a character that starts none.
std::string cleaned(std::string_view raw) {
    static constexpr std::pair<std::string_view, char> kReferences[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}, {"&amp;", '&'}};
    const std::string_view text = text::trimWhitespace(raw);
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, amp - at);
        at = amp + 1;
        out += '&';
        for (const auto& [reference, character] : kReferences) {
            if (text.substr(amp).starts_with(reference)) {
                out.back() = character;
                at = amp + reference.size();
                break;
            }
        }
    }
    return out;
}

void appendWholeSeconds(std::string& output, Date date) {
    // duration_cast cuts toward zero.
    output += std::to_string(std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count());
}

void appendIndent(std::string& output, int depth) { output.append(static_cast<size_t>(std::max(depth, 0)) * 4, ' '); }

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Real tags carry about a dozen attributes. libxml2 compares each attribute's name with
// all earlier ones, so a crafted tag with tens of thousands of them would take seconds.
constexpr int kTagAttributeLimit = 256;

// The tag text up to where its attribute after the limit would begin. Splits the way
// the HTML parser does (names end at a blank or "=", values are quoted or end at a
// blank); it only decides where to cut, the parser still reads what is kept.
std::string_view withAttributesCapped(std::string_view tag) {
    size_t at = 0;
    while (at < tag.size() && !isBlank(tag[at])) ++at;  // the tag's name
    for (int count = 0;; ++count) {
        while (at < tag.size() && isBlank(tag[at])) ++at;
        if (at == tag.size()) return tag;
        if (count == kTagAttributeLimit) return tag.substr(0, at);
        while (at < tag.size() && !isBlank(tag[at]) && tag[at] != '=') ++at;
        size_t next = at;
        while (next < tag.size() && isBlank(tag[next])) ++next;
        if (next == tag.size() || tag[next] != '=') continue;
        at = next + 1;
        while (at < tag.size() && isBlank(tag[at])) ++at;
        if (at == tag.size()) return tag;
        if (tag[at] == '"' || tag[at] == '\'') {
            const size_t close = tag.find(tag[at], at + 1);
            if (close == std::string_view::npos) return tag;
            at = close + 1;
        } else {
            while (at < tag.size() && !isBlank(tag[at])) ++at;
        }
    }
}

// Reads the attributes of start tags with libxml2's HTML parser, so that names and
// values are told apart as a browser does: an "href=" inside another attribute's
// value stays part of that value. One parser context serves a whole file.
class TagAttributeReader {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    TagAttributeReader() {
        static const bool initialized = [] {
            xmlInitParser();
            return true;
        }();
        (void)initialized;
        context_.reset(htmlNewParserCtxt());
    }

    // The attributes of the tag text (without "<" and ">"), names in lower case and
    // values as written: every "&" reaches the parser escaped, so that only `cleaned`
    // decodes references. A quote left open runs to the end of the tag text. Attributes
    // after the first kTagAttributeLimit are not read.
    Attributes read(std::string_view tag) {
        Attributes attributes;
        if (!context_) return attributes;
        tag = withAttributesCapped(tag);
        std::string source = "<";
        source.reserve(tag.size() + 1);
        for (char c : tag) {
            if (c == '&')
                source += "&amp;";
            else
                source += c;
        }
        if (source.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return attributes;
        constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                 HTML_PARSE_NOIMPLIED | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC;
        std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
            htmlCtxtReadMemory(context_.get(), source.data(), static_cast<int>(source.size()), nullptr, "UTF-8",
                               kOptions),
            &xmlFreeDoc);
        xmlNode* element = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        if (!element) return attributes;
        for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
            std::unique_ptr<xmlChar, void (*)(xmlChar*)> value(
                xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute)), [](xmlChar* p) { xmlFree(p); });
            attributes.emplace_back(reinterpret_cast<const char*>(attribute->name),
                                    value ? reinterpret_cast<const char*>(value.get()) : "");
        }
        return attributes;
    }

private:
    struct FreeContext {
        void operator()(htmlParserCtxt* context) const { htmlFreeParserCtxt(context); }
    };
    std::unique_ptr<htmlParserCtxt, FreeContext> context_;
};

// The first attribute of that name (lower case).
std::optional<std::string_view> attribute(const TagAttributeReader::Attributes& attributes, std::string_view name) {
    for (const auto& [key, value] : attributes)
        if (key == name) return value;
    return std::nullopt;
}

std::optional<double> decimalNumber(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

Date addDate(const TagAttributeReader::Attributes& attributes) {
    if (auto value = attribute(attributes, "add_date")) {
        auto seconds = decimalNumber(*value);
        if (seconds && std::isfinite(*seconds) && *seconds > 0) return dateFromSecondsSince1970(*seconds);
    }
    return std::chrono::system_clock::now();
}

// The text after a tag up to the next "<".
std::string_view textUpToNextTag(std::string_view text, size_t from) {
    size_t end = text.find('<', from);
    return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

Bookmark freshBookmark() {
    Bookmark b;
    b.id = Uuid::random().toString();
    return b;
}

}  // namespace

void appendBookmarksHTML(const std::vector<BookmarkNode>& nodes, int depth, std::string& output) {
    // A list of the levels being written instead of one call per level. Folders nested
    // deeper than the limit write no lines of their own: their content goes into the
    // deepest folder written, at its depth, so no line is indented beyond the limit.
    struct Level {
        const std::vector<BookmarkNode>* nodes;
        size_t next;
        int depth;
        bool closesFolder;  // ends with the "</DL><p>" of the folder it belongs to
    };
    std::vector<Level> levels{{&nodes, 0, depth, false}};
    int openFolders = 0;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.nodes->size()) {
            const Level done = level;
            levels.pop_back();
            if (done.closesFolder) {
                appendIndent(output, done.depth - 1);
                output += "</DL><p>\n";
                --openFolders;
            }
            continue;
        }
        const BookmarkNode& node = (*level.nodes)[level.next++];
        const int at = level.depth;
        const Bookmark& b = node.bookmark;
        if (b.isFolder) {
            if (openFolders == kBookmarkFolderDepthLimit) {
                levels.push_back({&node.children, 0, at, false});
                continue;
            }
            appendIndent(output, at);
            output += "<DT><H3 ADD_DATE=\"";
            appendWholeSeconds(output, b.createdAt);
            output += "\">";
            appendEscaped(output, b.title);
            output += "</H3>\n";
            appendIndent(output, at);
            output += "<DL><p>\n";
            ++openFolders;
            levels.push_back({&node.children, 0, at + 1, true});  // `level` is not used after this
        } else if (b.url) {
            appendIndent(output, at);
            output += "<DT><A HREF=\"";
            appendEscaped(output, *b.url);
            output += "\" ADD_DATE=\"";
            appendWholeSeconds(output, b.createdAt);
            output += '"';
            if (!b.tags.empty()) {
                output += " TAGS=\"";
                for (size_t i = 0; i < b.tags.size(); ++i) {
                    if (i > 0) output += ',';
                    appendEscaped(output, b.tags[i]);
                }
                output += '"';
            }
            output += '>';
            appendEscaped(output, b.title);
            output += "</A>\n";
        }
    }
}

std::string bookmarksHTMLDocument(const std::vector<BookmarkNode>& nodes) {
    std::string document(kBookmarksHTMLHead);
    appendBookmarksHTML(nodes, 1, document);
    document += kBookmarksHTMLTail;
    return document;
}

std::vector<BookmarkNode> parseBookmarksHTML(std::string_view text) {
    std::vector<std::vector<BookmarkNode>> levels(1);
    std::vector<Bookmark> openFolders;
    std::optional<Bookmark> pendingFolder;
    // Lists opened below the deepest folder allowed: their folders are dropped and
    // their content stays in that folder.
    size_t flattenedLists = 0;
    TagAttributeReader attributeReader;

    auto closeFolder = [&] {
        BookmarkNode node{std::move(openFolders.back()), std::move(levels.back())};
        openFolders.pop_back();
        levels.pop_back();
        levels.back().push_back(std::move(node));
    };

    size_t position = 0;
    for (;;) {
        size_t open = text.find('<', position);
        if (open == std::string_view::npos) break;
        size_t tagStart = open + 1;
        size_t close = text.find('>', tagStart);
        std::string_view tag =
            text.substr(tagStart, close == std::string_view::npos ? std::string_view::npos : close - tagStart);
        if (tag.empty()) break;
        position = close == std::string_view::npos ? text.size() : close + 1;
        // Only the start of the tag decides what it is.
        const std::string lowered = asciiLowercased(tag.substr(0, 3));

        if (lowered.starts_with("h3")) {
            const auto attributes = attributeReader.read(tag);
            Bookmark folder = freshBookmark();
            folder.isFolder = true;
            folder.title = cleaned(textUpToNextTag(text, position));
            folder.createdAt = addDate(attributes);
            pendingFolder = std::move(folder);
        } else if (lowered.starts_with("dl")) {
            if (pendingFolder) {
                if (openFolders.size() < static_cast<size_t>(kBookmarkFolderDepthLimit)) {
                    openFolders.push_back(std::move(*pendingFolder));
                    levels.emplace_back();
                } else {
                    ++flattenedLists;
                }
                pendingFolder.reset();
            }
        } else if (lowered.starts_with("/dl")) {
            if (flattenedLists > 0)
                --flattenedLists;
            else if (levels.size() >= 2)
                closeFolder();
        } else if (lowered.size() > 1 && lowered[0] == 'a' &&
                   (lowered[1] == ' ' || lowered[1] == '\n' || lowered[1] == '\t')) {
            const std::string linkText = cleaned(textUpToNextTag(text, position));
            const auto attributes = attributeReader.read(tag);
            auto href = attribute(attributes, "href");
            if (!href) continue;
            const std::string address = cleaned(*href);
            auto url = Url::parse(address);
            if (!url || url->scheme().empty()) continue;
            const std::string scheme = asciiLowercased(url->scheme());
            if (scheme != "http" && scheme != "https" && scheme != "file" && scheme != "ftp") continue;
            std::vector<std::string> tags;
            const std::string joined = cleaned(attribute(attributes, "tags").value_or(""));
            size_t start = 0;
            while (start <= joined.size()) {
                size_t comma = joined.find(',', start);
                if (comma == std::string::npos) comma = joined.size();
                if (comma > start) tags.push_back(joined.substr(start, comma - start));
                start = comma + 1;
            }
            Bookmark link = freshBookmark();
            link.title = linkText.empty() ? address : linkText;
            link.url = address;
            link.tags = normalizeTags(tags);
            link.createdAt = addDate(attributes);
            levels.back().push_back({std::move(link), {}});
        }
    }
    while (levels.size() > 1) closeFolder();
    return std::move(levels.front());
}

}  // namespace quarn
