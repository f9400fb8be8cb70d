#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "base/Point.hpp"
#include "base/Rect.hpp"
#include "base/Uuid.hpp"
#include "canvas/CanvasCard.hpp"
#include "canvas/CanvasConnection.hpp"
#include "canvas/CanvasGroup.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarn {

// One canvas board: cards, the connections between them and their groups, with
// every editing rule. A plain value; the controller edits its copy on the main
// thread.
struct CanvasBoard {
    // Where a moving frame snaps to, and the guide lines to draw (each list
    // holds at most one position).
    struct Snap {
        Point origin;
        std::vector<double> verticalGuides;
        std::vector<double> horizontalGuides;
        bool operator==(const Snap&) const = default;
    };

    struct Size {
        double width = 0;
        double height = 0;
    };

    static constexpr size_t kMaxCards = 2000;
    static constexpr size_t kMaxTitleLength = 300;     // user-perceived characters
    static constexpr size_t kMaxTextLength = 20000;    // user-perceived characters

    int version = 1;
    Uuid id;
    std::string name;
    std::vector<CanvasCard> cards;
    std::vector<CanvasConnection> connections;
    std::vector<CanvasGroup> groups;
    bool isSynced = false;
    Date createdAt{};
    Date modifiedAt{};

    bool operator==(const CanvasBoard&) const = default;

    // The current time cut to whole milliseconds, so that a board carried in a
    // sync payload (milliseconds since 1970) reads back equal.
    static Date now();

    static Size defaultCardSize(CanvasCard::Kind kind);

    // Adds a card (centred on `at`, else at the next free place); nothing when
    // the board already holds kMaxCards cards, and then nothing changes.
    std::optional<CanvasCard> addCard(CanvasCard::Kind kind, std::string_view title, std::string_view text,
                                      std::optional<std::string> url, std::optional<std::string> asset,
                                      std::optional<Point> at, Date time = now());
    Point nextCardOrigin(double width) const;

    const CanvasCard* findCard(const Uuid& cardID) const;
    std::optional<CanvasCard> card(const std::optional<Uuid>& cardID) const;
    void updateCard(CanvasCard card, Date time);
    void removeCards(const std::set<Uuid>& cardIDs, Date time);
    void toggleConnection(const Uuid& from, const Uuid& to, Date time);
    std::optional<CanvasGroup> group(const std::set<Uuid>& cardIDs, std::string name, Date time);
    void ungroup(const Uuid& groupID, Date time);

    std::vector<CanvasCard> search(std::string_view query) const;
    std::optional<Rect> bounds() const;
    std::optional<Rect> groupFrame(const Uuid& groupID) const;
    // Every group's frame, in the order of `groups`, found in one pass over the cards.
    std::vector<std::optional<Rect>> groupFrames() const;
    Snap snap(const Rect& frame, const std::set<Uuid>& ignoring, double threshold) const;

    // The board as a Markdown document.
    std::string markdownExport() const;
    // A connection's list item; nothing when an end card is missing.
    std::optional<std::string> connectionLine(const CanvasConnection& connection) const;

    static CanvasBoard fromJson(const Json& j);
    Json toJson() const;

private:
    void removeEmptyGroups();
};

}  // namespace quarn
