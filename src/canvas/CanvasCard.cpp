/*
 * Orders cards, turns one card into Markdown and converts cards to and from Json. Both sorts pair
 * a comparison function with a stable sort, so cards that compare equal keep their earlier order.
 */
#include "canvas/CanvasCard.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

namespace {

// Rows are centred on multiples of 80: y = 39 gives row 0, y = 40 gives 0.5 and so row 1, and y =
// -40 gives row -1.
double readingRow(const CanvasCard& card) {
    return std::round(card.y / 80.0);  // halves away from zero
}

}  // namespace

bool CanvasCard::readingOrder(const CanvasCard& a, const CanvasCard& b) {
    double rowA = readingRow(a), rowB = readingRow(b);
    // Rounding never reverses order, so for different rows comparing y gives the same answer as
    // comparing rows. Within one row y is ignored: cards at y = 0 and y = 30 are ordered by x
    // alone.
    if (rowA != rowB) return a.y < b.y;
    return a.x < b.x;
}

void CanvasCard::sortInReadingOrder(std::vector<CanvasCard>& cards) {
    std::stable_sort(cards.begin(), cards.end(), readingOrder);
}

bool CanvasCard::creationOrder(const CanvasCard& a, const CanvasCard& b) {
    return a.createdAt < b.createdAt;
}

void CanvasCard::sortInCreationOrder(std::vector<CanvasCard>& cards) {
    std::stable_sort(cards.begin(), cards.end(), creationOrder);
}

std::string CanvasCard::kindLabel(Kind kind) {
    std::string label(enumText(kind));
    // Plain ASCII arithmetic, which relies on the case names starting with a lower-case letter:
    // 'p' becomes 'P'.
    if (!label.empty()) label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

std::string CanvasCard::markdownLine() const {
    std::string label = !title.empty() ? title : url ? *url : kindLabel(kind);
    std::string line;
    if (url) {
        line = "- [";
        for (char c : label) {
            // An unescaped bracket could end the link label early, so a]b is written as a\]b.
            if (c == ']') line += "\\]";
            else line += c;
        }
        line += "](" + *url + ")";
    } else {
        line = "- **" + label + "**";
    }
    if (!text.empty()) {
        // Puts each line of the text in a block quote, indented by two spaces so that it stays
        // inside the list item. Empty lines count too: a text of "a", an empty line and "b" gives
        // three quoted lines, and a trailing line break gives a last empty one.
        size_t start = 0;
        while (true) {
            size_t end = text.find('\n', start);
            line += "\n  > ";
            line.append(text, start, end == std::string::npos ? std::string::npos : end - start);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return line;
}

CanvasCard CanvasCard::fromJson(const Json& j) {
    json::expectObject(j);
    CanvasCard c;
    c.asset = json::optional<std::string>(j, "asset");
    c.colorIndex = json::required<int>(j, "colorIndex");
    c.createdAt = json::required<Date>(j, "createdAt");
    c.groupID = json::optional<Uuid>(j, "groupID");
    c.height = json::required<double>(j, "height");
    c.id = json::required<Uuid>(j, "id");
    c.kind = json::required<Kind>(j, "kind");
    c.modifiedAt = json::required<Date>(j, "modifiedAt");
    c.text = json::required<std::string>(j, "text");
    c.title = json::required<std::string>(j, "title");
    c.url = json::optional<std::string>(j, "url");
    c.width = json::required<double>(j, "width");
    c.x = json::required<double>(j, "x");
    c.y = json::required<double>(j, "y");
    return c;
}

// Keys and field types have to stay in step with fromJson and with the direct text writer for
// cards.
Json CanvasCard::toJson() const {
    Json j = Json::object();
    json::put(j, "asset", asset);
    json::put(j, "colorIndex", colorIndex);
    json::put(j, "createdAt", createdAt);
    json::put(j, "groupID", groupID);
    json::put(j, "height", height);
    json::put(j, "id", id);
    json::put(j, "kind", kind);
    json::put(j, "modifiedAt", modifiedAt);
    json::put(j, "text", text);
    json::put(j, "title", title);
    json::put(j, "url", url);
    json::put(j, "width", width);
    json::put(j, "x", x);
    json::put(j, "y", y);
    return j;
}

}  // namespace quarn
