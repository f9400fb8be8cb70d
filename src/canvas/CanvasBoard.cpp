/*
 * Edits a board of cards, connections and groups, and derives placement, snapping, search results,
 * Markdown and JSON from it. The lists refer to each other by id only, so removing or regrouping
 * cards must also clear out the connections and groups left behind. The public edits take their
 * time from the caller and stamp it on the board and on the cards they change. Lookups scan the
 * lists afresh at each call, and the readers cope with ids that match nothing.
 */
#include "canvas/CanvasBoard.hpp"

#include "base/I18n.hpp"
#include "base/Text.hpp"
#include "canvas/CanvasCardSearch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarn {

namespace {

constexpr double kNudgeDistance = 12;
// Must stay larger than kNudgeDistance, so that a single step is enough to get clear of the card
// that was in the way.
constexpr double kNudgeStep = 24;
constexpr int kMaxNudges = 40;
constexpr double kRowGap = 24;
// A card counts as part of the last row when its top lies no more than this far above the bottom
// edge of the whole board.
constexpr double kLastRowDepth = 260;
constexpr double kRowWidth = 1200;
constexpr double kSnapWindow = 900;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

Rect frameOf(const CanvasCard& card) {
    return {card.x, card.y, card.width, card.height};
}

Rect unite(const Rect& a, const Rect& b) {
    double minX = std::min(a.x, b.x), minY = std::min(a.y, b.y);
    double maxX = std::max(a.x + a.width, b.x + b.width), maxY = std::max(a.y + a.height, b.y + b.height);
    return {minX, minY, maxX - minX, maxY - minY};
}

// The name a connection gives a card.
std::string connectionName(const CanvasCard& card) {
    // Falls back from title to address to an ellipsis, so a connection line is never left with a
    // blank end.
    if (!card.title.empty()) return card.title;
    if (card.url) return *card.url;
    return "\u2026";
}

}  // namespace

Date CanvasBoard::now() {
    // Drops anything finer than a millisecond, rounding down.
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

CanvasBoard::Size CanvasBoard::defaultCardSize(CanvasCard::Kind kind) {
    using K = CanvasCard::Kind;
    switch (kind) {
        case K::text:
        case K::note: return {240, 150};
        case K::image:
        case K::capture: return {280, 200};
        case K::link:
        case K::tab:
        case K::pdf:
        case K::reference: return {250, 112};
    }
    // Reached only by a value that is none of the listed kinds, such as one cast from a number.
    // With no default label, the compiler can warn when a new kind is not handled.
    return {250, 112};
}

std::optional<CanvasCard> CanvasBoard::addCard(CanvasCard::Kind kind, std::string_view title, std::string_view text,
                                               std::optional<std::string> url, std::optional<std::string> asset,
                                               std::optional<Point> at, Date time) {
    // A full board is refused before anything is changed, so its modifiedAt stays as it was.
    if (cards.size() >= kMaxCards) return std::nullopt;
    auto size = defaultCardSize(kind);
    // A given point is the card's centre: a link card of 250 by 112 dropped at (500, 300) gets its
    // origin at (375, 244). Without a point, the origin comes from the row layout.
    Point place = at ? Point{at->x - size.width / 2, at->y - size.height / 2} : nextCardOrigin(size.width);

    auto crowded = [&](const Point& p) {
        return std::any_of(cards.begin(), cards.end(), [&](const CanvasCard& c) {
            return std::abs(c.x - p.x) < kNudgeDistance && std::abs(c.y - p.y) < kNudgeDistance;
        });
    };
    // Shifts diagonally until no card has its origin within 12 units on both axes. Only origins
    // are compared, so cards may still overlap. After 40 moves, 960 units each way, the place is
    // taken even if crowded.
    for (int moves = 0; moves < kMaxNudges && crowded(place); ++moves) {
        place.x += kNudgeStep;
        place.y += kNudgeStep;
    }

    CanvasCard card;
    card.id = Uuid::random();
    card.kind = kind;
    card.title = std::string(text::prefixGraphemes(title, kMaxTitleLength));
    card.text = std::string(text::prefixGraphemes(text, kMaxTextLength));
    card.url = std::move(url);
    card.asset = std::move(asset);
    card.x = place.x;
    card.y = place.y;
    card.width = size.width;
    card.height = size.height;
    if (kind == CanvasCard::Kind::note) {
        // Counted before the new card is added, so the first note gets colour 0, the sixth 5 and
        // the seventh 0 again. Deleting notes lowers the count, so neighbouring colours may
        // repeat.
        auto notes = std::count_if(cards.begin(), cards.end(),
                                   [](const CanvasCard& c) { return c.kind == CanvasCard::Kind::note; });
        card.colorIndex = static_cast<int>(notes % 6);
    }
    card.createdAt = time;
    card.modifiedAt = time;
    cards.push_back(card);
    modifiedAt = time;
    return card;
}

// Continues the last row if the card fits, otherwise starts a new row at the board's left edge.
// With one card of 250 by 112 at (80, 80), the right edge is 330 and 330 + 24 + 250 = 604 is
// within 80 + 1200, so the next card goes to (354, 80). Were the row full, it would go to (80,
// 216).
Point CanvasBoard::nextCardOrigin(double width) const {
    auto all = bounds();
    if (!all) return {80, 80};
    double maxY = all->y + all->height;
    bool anyInLastRow = false;
    double rightEdge = -std::numeric_limits<double>::infinity();
    double rowTop = std::numeric_limits<double>::infinity();
    for (const auto& c : cards) {
        // A card taller than 260 that reaches the bottom edge is itself left out here, so the last
        // row can be empty; a new row is then started.
        if (c.y < maxY - kLastRowDepth) continue;
        anyInLastRow = true;
        rightEdge = std::max(rightEdge, c.x + c.width);
        rowTop = std::min(rowTop, c.y);
    }
    if (anyInLastRow && rightEdge + kRowGap + width <= all->x + kRowWidth) return {rightEdge + kRowGap, rowTop};
    return {all->x, maxY + kRowGap};
}

const CanvasCard* CanvasBoard::findCard(const Uuid& cardID) const {
    for (const auto& c : cards)
        if (c.id == cardID) return &c;
    return nullptr;
}

std::optional<CanvasCard> CanvasBoard::card(const std::optional<Uuid>& cardID) const {
    if (!cardID) return std::nullopt;
    if (const auto* found = findCard(*cardID)) return *found;
    return std::nullopt;
}

// Replaces the stored card whole, keeping its place in the list, and overrides the modifiedAt the
// caller's copy carried. An id that is not on the board changes nothing, not even the board's
// time.
void CanvasBoard::updateCard(CanvasCard card, Date time) {
    for (auto& stored : cards) {
        if (stored.id != card.id) continue;
        card.modifiedAt = time;
        stored = std::move(card);
        modifiedAt = time;
        return;
    }
}

// Keeps just the groups that some card still names. It leaves modifiedAt to its callers and has to
// run after they have changed the cards.
void CanvasBoard::removeEmptyGroups() {
    std::set<Uuid> used;
    for (const auto& c : cards)
        if (c.groupID) used.insert(*c.groupID);
    std::erase_if(groups, [&](const CanvasGroup& g) { return !used.contains(g.id); });
}

void CanvasBoard::removeCards(const std::set<Uuid>& cardIDs, Date time) {
    std::erase_if(cards, [&](const CanvasCard& c) { return cardIDs.contains(c.id); });
    // A connection goes when either of its ends goes, so none is left pointing at a removed card.
    std::erase_if(connections,
                  [&](const CanvasConnection& c) { return cardIDs.contains(c.from) || cardIDs.contains(c.to); });
    removeEmptyGroups();
    modifiedAt = time;
}

void CanvasBoard::toggleConnection(const Uuid& from, const Uuid& to, Date time) {
    if (from == to || !findCard(from) || !findCard(to)) return;
    auto existing = std::find_if(connections.begin(), connections.end(), [&](const CanvasConnection& c) {
        // Direction is ignored: with A to B stored, toggling B to A removes that connection
        // instead of adding a second.
        return (c.from == from && c.to == to) || (c.from == to && c.to == from);
    });
    if (existing != connections.end()) {
        connections.erase(existing);
    } else {
        connections.push_back({.id = Uuid::random(), .from = from, .to = to, .label = ""});
    }
    modifiedAt = time;
}

std::optional<CanvasGroup> CanvasBoard::group(const std::set<Uuid>& cardIDs, std::string name, Date time) {
    if (cardIDs.size() < 2) return std::nullopt;
    // The colour comes from the number of groups before this one is added, cycling through 0 to 5.
    CanvasGroup made{.id = Uuid::random(), .name = std::move(name), .colorIndex = static_cast<int>(groups.size() % 6)};
    groups.push_back(made);
    for (auto& c : cards) {
        if (!cardIDs.contains(c.id)) continue;
        c.groupID = made.id;
        c.modifiedAt = time;
    }
    // Moving cards here may have emptied their former groups. Run any earlier, before the cards
    // carry the new id, this would erase the new group too.
    removeEmptyGroups();
    modifiedAt = time;
    return made;
}

// Frees the cards but leaves them on the board; only the group's members get a new time.
void CanvasBoard::ungroup(const Uuid& groupID, Date time) {
    for (auto& c : cards) {
        if (c.groupID != groupID) continue;
        c.groupID.reset();
        c.modifiedAt = time;
    }
    std::erase_if(groups, [&](const CanvasGroup& g) { return g.id == groupID; });
    modifiedAt = time;
}

std::vector<CanvasCard> CanvasBoard::search(std::string_view query) const {
    const std::string needle = CanvasCardSearch::needle(query);
    if (needle.empty()) return {};
    std::vector<CanvasCard> found;
    // One buffer serves all fields, so its memory can be reused from card to card.
    std::string lowered;
    auto matches = [&](std::string_view field) {
        // Lower-casing keeps the length of ASCII text, so a shorter field cannot hold the needle
        // and is skipped cheaply. Other text can grow in bytes when lower-cased, so its length
        // proves nothing.
        if (field.size() < needle.size() && isAscii(field)) return false;
        CanvasCardSearch::lowerInto(field, lowered);
        return lowered.find(needle) != std::string::npos;
    };
    for (const auto& c : cards) {
        if (matches(c.title) || matches(c.text) || (c.url && matches(*c.url))) found.push_back(c);
    }
    return found;
}

std::optional<Rect> CanvasBoard::bounds() const {
    if (cards.empty()) return std::nullopt;
    Rect all = frameOf(cards.front());
    for (const auto& c : cards) all = unite(all, frameOf(c));
    return all;
}

std::optional<Rect> CanvasBoard::groupFrame(const Uuid& groupID) const {
    std::optional<Rect> all;
    for (const auto& c : cards) {
        if (c.groupID != groupID) continue;
        all = all ? unite(*all, frameOf(c)) : frameOf(c);
    }
    if (!all) return std::nullopt;
    // Leaves a margin of 16 at the sides and 30 above and below: a lone card of 240 by 150 at
    // (100, 100) gives (84, 70) with 272 by 210. groupFrames() uses the same numbers, so change
    // both together.
    return Rect{all->x - 16, all->y - 30, all->width + 32, all->height + 60};
}

// Gives one entry per group, in the order of groups, empty for a group without cards. An index
// from id to position lets a single pass over the cards build all frames, where calling
// groupFrame() for each group would scan the cards every time.
std::vector<std::optional<Rect>> CanvasBoard::groupFrames() const {
    std::unordered_map<Uuid, size_t> index;
    for (size_t i = 0; i < groups.size(); ++i) index.emplace(groups[i].id, i);  // the first group of an id wins
    std::vector<std::optional<Rect>> all(groups.size());
    if (index.empty()) return all;
    for (const auto& c : cards) {
        if (!c.groupID) continue;
        auto it = index.find(*c.groupID);
        if (it == index.end()) continue;
        auto& frame = all[it->second];
        frame = frame ? unite(*frame, frameOf(c)) : frameOf(c);
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        const auto at = index.find(groups[i].id);
        // A later group with a repeated id copies the first one's frame. That one has a lower
        // position, so its margin is already added and must not be added twice.
        if (at->second != i) all[i] = all[at->second];
        else if (auto& f = all[i]) f = Rect{f->x - 16, f->y - 30, f->width + 32, f->height + 60};
    }
    return all;
}

// Finds the smallest shift, separately for each axis, that lines up an edge or centre of the frame
// with one of a nearby card. For a frame 100 wide at x 103, a card 250 wide at x 100 and a
// threshold of 6, the offset is 100 - 103 = -3, so x becomes 100 with a guide at 100. An axis with
// no match keeps its position and has no guide.
CanvasBoard::Snap CanvasBoard::snap(const Rect& f, const std::set<Uuid>& ignoring, double threshold) const {
    struct Kept {
        double offset = 0;
        double guide = 0;
        bool found = false;
    };
    Kept horizontal, vertical;
    auto consider = [threshold](Kept& kept, double offset, double guide) {
        double size = std::abs(offset);
        if (size > threshold) return;
        // On equal distances the first candidate stays, so the order of the cards and of the calls
        // below decides which guide is shown. Two aligned cards of equal width tie on left, right
        // and centre, and the left edge wins.
        if (kept.found && size >= std::abs(kept.offset)) return;
        kept = {offset, guide, true};
    };
    double fMinX = f.x, fMaxX = f.x + f.width, fMidX = f.x + f.width / 2;
    double fMinY = f.y, fMaxY = f.y + f.height, fMidY = f.y + f.height / 2;
    bool ignoreAny = !ignoring.empty();
    for (const auto& c : cards) {
        double minX = c.x, maxX = c.x + c.width, midX = c.x + c.width / 2;
        double minY = c.y, maxY = c.y + c.height, midY = c.y + c.height / 2;
        // Both centres must be near, even though each axis snaps on its own. This cheap test comes
        // before the set lookup.
        if (std::abs(midX - fMidX) >= kSnapWindow || std::abs(midY - fMidY) >= kSnapWindow) continue;
        if (ignoreAny && ignoring.contains(c.id)) continue;
        consider(horizontal, minX - fMinX, minX);
        consider(horizontal, maxX - fMinX, maxX);
        consider(horizontal, maxX - fMaxX, maxX);
        consider(horizontal, minX - fMaxX, minX);
        consider(horizontal, midX - fMidX, midX);
        consider(vertical, minY - fMinY, minY);
        consider(vertical, maxY - fMinY, maxY);
        consider(vertical, maxY - fMaxY, maxY);
        consider(vertical, minY - fMaxY, minY);
        consider(vertical, midY - fMidY, midY);
    }
    Snap result;
    result.origin = {fMinX + (horizontal.found ? horizontal.offset : 0), fMinY + (vertical.found ? vertical.offset : 0)};
    // A shift along x lines up with a vertical line, hence the crossed names.
    if (horizontal.found) result.verticalGuides.push_back(horizontal.guide);
    if (vertical.found) result.horizontalGuides.push_back(vertical.guide);
    return result;
}

std::optional<std::string> CanvasBoard::connectionLine(const CanvasConnection& connection) const {
    const auto* from = findCard(connection.from);
    const auto* to = findCard(connection.to);
    // A connection with an end that is not on the board yields no line, and the export leaves it
    // out.
    if (!from || !to) return std::nullopt;
    std::string line = "- " + connectionName(*from) + " \u2192 " + connectionName(*to);
    if (!connection.label.empty()) line += " (" + connection.label + ")";
    return line;
}

std::string CanvasBoard::markdownExport() const {
    // Sorts a copy, since the export must not reorder the board itself.
    auto ordered = cards;
    CanvasCard::sortInReadingOrder(ordered);

    // Puts line breaks between items and one after the last, but no blank line before them;
    // callers add that along with the heading.
    auto section = [](std::string& out, const std::vector<std::string>& items) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out += '\n';
            out += items[i];
        }
        out += '\n';
    };

    std::string out = "# " + name + "\n";

    // A card whose group is gone still belongs in the document: list it with
    // the cards that have no group.
    std::set<Uuid> groupIDs;
    for (const auto& g : groups) groupIDs.insert(g.id);
    std::vector<std::string> items;
    for (const auto& c : ordered)
        if (!c.groupID || !groupIDs.contains(*c.groupID)) items.push_back(c.markdownLine());
    if (!items.empty()) {
        out += '\n';
        section(out, items);
    }

    for (const auto& g : groups) {
        items.clear();
        for (const auto& c : ordered)
            if (c.groupID == g.id) items.push_back(c.markdownLine());
        // A group without cards gets no heading.
        if (items.empty()) continue;
        out += "\n## " + g.name + "\n\n";
        section(out, items);
    }

    items.clear();
    for (const auto& connection : connections)
        if (auto line = connectionLine(connection)) items.push_back(std::move(*line));
    if (!items.empty()) {
        out += "\n## " + tr("Connections") + "\n\n";
        section(out, items);
    }
    return out;
}

// Takes the lists as they come, without matching connection ends or group ids against the cards,
// so other methods must expect ids that lead nowhere. The keys have to stay the same as those
// toJson() writes.
CanvasBoard CanvasBoard::fromJson(const Json& j) {
    json::expectObject(j);
    CanvasBoard b;
    b.cards = json::required<std::vector<CanvasCard>>(j, "cards");
    b.connections = json::required<std::vector<CanvasConnection>>(j, "connections");
    b.createdAt = json::required<Date>(j, "createdAt");
    b.groups = json::required<std::vector<CanvasGroup>>(j, "groups");
    b.id = json::required<Uuid>(j, "id");
    b.isSynced = json::required<bool>(j, "isSynced");
    b.modifiedAt = json::required<Date>(j, "modifiedAt");
    b.name = json::required<std::string>(j, "name");
    b.version = json::required<int>(j, "version");
    return b;
}

Json CanvasBoard::toJson() const {
    Json j = Json::object();
    json::put(j, "cards", cards);
    json::put(j, "connections", connections);
    json::put(j, "createdAt", createdAt);
    json::put(j, "groups", groups);
    json::put(j, "id", id);
    json::put(j, "isSynced", isSynced);
    json::put(j, "modifiedAt", modifiedAt);
    json::put(j, "name", name);
    json::put(j, "version", version);
    return j;
}

}  // namespace quarn
