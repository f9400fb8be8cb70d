/*
 * Sorts addresses into kinds, chooses the title a node is shown with, and converts nodes to JSON
 * and back. One table holds the text of each kind, and both text and fromText read it, so what
 * toJson writes fromJson can read.
 */
#include "flow/FlowNode.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"
#include "search/SearchResultsAddress.hpp"

#include <array>
#include <algorithm>

namespace quarn {

namespace {

// Lower case and without the dot, because forURL compares them with a lower-cased extension.
constexpr std::array<std::string_view, 8> kDocumentExtensions = {"pdf", "epub", "doc", "docx",
                                                                 "ppt", "pptx", "xls", "xlsx"};

// These texts go into saved JSON: changing one makes fromJson reject nodes saved with the old
// text. A new kind needs a row here, or text() returns nothing for it.
constexpr std::array<std::pair<FlowNode::Kind::Value, std::string_view>, 3> kKindTexts = {{
    {FlowNode::Kind::search, "search"},
    {FlowNode::Kind::page, "page"},
    {FlowNode::Kind::document, "document"},
}};

// The extension of the path's last segment, without the dot; empty when none.
std::string_view pathExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = last.rfind('.');
    // A leading dot marks a name, not an extension: "/.pdf" has none, while "/a.b/report.PDF"
    // gives "PDF". Dots in earlier segments are not looked at.
    if (dot == std::string_view::npos || dot == 0) return {};
    return last.substr(dot + 1);
}

}  // namespace

FlowNode::Kind FlowNode::Kind::forURL(std::string_view address) {
    const auto parsed = Url::parse(address);
    if (!parsed) return page;
    if (parsed->scheme() == kSearchScheme) return search;  // Url lower-cases schemes
    if (parsed->hasOpaquePath()) return page;
    const std::string extension = text::toLower(pathExtension(parsed->path()));
    // An empty extension matches no entry, so a path without one is a page.
    return std::ranges::find(kDocumentExtensions, extension) != kDocumentExtensions.end() ? document : page;
}

std::string_view FlowNode::Kind::text() const {
    for (const auto& [value, raw] : kKindTexts)
        if (value == value_) return raw;
    return {};
}

std::optional<FlowNode::Kind> FlowNode::Kind::fromText(std::string_view text) {
    for (const auto& [value, raw] : kKindTexts)
        if (raw == text) return Kind(value);
    return std::nullopt;
}

std::string FlowNode::displayTitle() const {
    if (!title.empty()) return title;
    const auto parsed = Url::parse(url);
    // A search address whose query cannot be read falls through to the host, like any other page.
    if (kind == Kind::search && parsed)
        if (auto query = searchQueryFromURL(parsed)) return query->first;
    if (parsed && !parsed->host().empty()) return parsed->host();
    return url;
}

FlowNode FlowNode::fromJson(const Json& j) {
    FlowNode node;
    node.id = json::required<Uuid>(j, "id");
    node.url = json::required<std::string>(j, "url");
    node.title = json::required<std::string>(j, "title");
    node.parentID = json::optional<Uuid>(j, "parentID");
    node.tabID = json::optional<Uuid>(j, "tabID");
    const auto kindText = json::required<std::string>(j, "kind");
    const auto parsedKind = Kind::fromText(kindText);
    // An unknown kind fails the whole node rather than passing as a page; the error names the text
    // and the field.
    if (!parsedKind) throw JsonError("unknown value \"" + kindText + "\"", "kind");
    node.kind = *parsedKind;
    node.visitedAt = json::required<Date>(j, "visitedAt");
    node.visits = json::required<int64_t>(j, "visits");
    return node;
}

Json FlowNode::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "kind", std::string(kind.text()));
    json::put(j, "parentID", parentID);
    json::put(j, "tabID", tabID);
    json::put(j, "title", title);
    json::put(j, "url", url);
    json::put(j, "visitedAt", visitedAt);
    json::put(j, "visits", visits);
    return j;
}

}  // namespace quarn
