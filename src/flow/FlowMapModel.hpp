#pragma once

#include "base/Dates.hpp"
#include "base/Point.hpp"
#include "base/Rect.hpp"
#include "base/Uuid.hpp"
#include "design/MotionPolicy.hpp"
#include "design/UserInterfaceSizeClass.hpp"
#include "flow/FlowJourney.hpp"
#include "flow/FlowMap.hpp"
#include "flow/FlowTrail.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quarn {

// What the Flow screen shows of a trail snapshot: the journeys, which one is
// shown (the user's pick, else the current tab's, else the latest), its tree
// in points, the compact list, and the texts of the header, rows and cards.
// It never changes the trail; its only own state is the pick. The journeys
// and the map are kept until the snapshot or the shown root changes, so a
// redraw or a scroll costs no layout.
class FlowMapModel {
public:
    // Sizes of the tree in points: the grid step, each card, the margin.
    static constexpr double kCellWidth = 232;
    static constexpr double kCellHeight = 76;
    static constexpr double kCardWidth = 196;
    static constexpr double kCardHeight = 54;
    static constexpr double kInset = 28;
    // The current path stops after this many ids.
    static constexpr size_t kPathLimit = 500;
    static constexpr int64_t kMaxGuides = 8;
    static constexpr double kEntranceStep = 0.035;
    static constexpr int64_t kEntranceSteps = 12;
    static constexpr double kEntranceOffset = -14;

    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;
    };

    // One line of the tree: a cubic curve that leaves the parent's card and
    // enters the child's horizontally.
    struct EdgeCurve {
        FlowMap::Edge edge;
        Point start;
        Point control1;
        Point control2;
        Point end;
        bool onPath = false;  // both ends on the current path: drawn highlighted

        bool operator==(const EdgeCurve&) const = default;
    };

    // A page of the compact list: the root at depth 0, one more per step down.
    struct JourneyRowItem {
        FlowNode node;
        int64_t depth = 0;
        bool operator==(const JourneyRowItem&) const = default;
    };

    explicit FlowMapModel(std::function<Date()> now = [] { return std::chrono::system_clock::now(); });

    // ---- Inputs
    // A new snapshot; the pick stays. Whether the shown root changed.
    bool setSnapshot(FlowTrail trail, std::optional<Uuid> currentNodeID);
    void setPrivate(bool isPrivate) { isPrivate_ = isPrivate; }
    void setRecording(bool isRecording) { isRecording_ = isRecording; }
    bool isRecording() const { return isRecording_; }
    void setSizeClass(std::optional<UserInterfaceSizeClass> sizeClass) { sizeClass_ = sizeClass; }

    const FlowTrail& trail() const { return trail_; }
    const std::optional<Uuid>& currentNodeID() const { return currentNodeID_; }
    bool isCompact() const { return sizeClass_ == UserInterfaceSizeClass::compact; }

    // ---- Journeys and the pick
    // One per root, most recently visited first.
    const std::vector<FlowJourney>& journeys() const;
    // The root of the journey the current node is in.
    std::optional<Uuid> currentRoot() const;
    const std::optional<Uuid>& selectedRoot() const { return selectedRoot_; }
    // The pick, whether or not it still names a journey; else the current
    // root; else the latest journey's root.
    std::optional<Uuid> shownRoot() const;
    bool isShown(const FlowJourney& journey) const { return shownRoot() == journey.id(); }
    // The user picked a journey. Whether the shown root changed.
    bool select(const Uuid& root);
    // After a journey row's "Forget This Journey": the pick goes only when it
    // named that journey.
    void forgotFromRow(const Uuid& root);
    // After the compact list's forget button: the pick goes, whatever it was.
    void forgotShown() { selectedRoot_.reset(); }

    // ---- Texts
    std::string countsLine() const;  // "7 steps · 2 journeys"
    std::string caption(const FlowJourney& journey) const;
    // The empty state's message; none while there are journeys.
    std::optional<std::string> emptyMessage() const;
    // The compact header's journey menu: from two journeys on.
    bool showsJourneyMenu() const { return isCompact() && journeys().size() >= 2; }

    // ---- Compact list
    // The shown journey depth first, root first, children earliest first.
    std::vector<JourneyRowItem> journeyRows() const;
    static int64_t depthGuides(int64_t depth);
    // More than one child in the trail.
    bool branchesInTrail(const Uuid& id) const;

    // ---- Tree
    const FlowMap& map() const;
    Size canvasSize() const;
    static Point cardCentre(const FlowMap::Placed& entry);
    static Rect cardFrame(const FlowMap::Placed& entry);
    // The current node and its placed ancestors (see kPathLimit).
    const std::unordered_set<Uuid>& currentPath() const;
    // The map's edges whose two ends are placed, in edge order.
    const std::vector<EdgeCurve>& edgeCurves() const;
    // At least two of its children are placed in the map.
    bool isFork(const Uuid& id) const;
    // The first placed entry with the id, by lookup.
    const FlowMap::Placed* placement(const Uuid& id) const;
    // Positions in map().placed of the cards that meet `area`, in list order.
    std::vector<size_t> cardsIn(const Rect& area) const;
    // Positions in edgeCurves() of the lines whose bounds meet `area`.
    std::vector<size_t> edgesIn(const Rect& area) const;

    // Seconds after the tree appears that a card of the column starts entering.
    static double entranceDelay(int64_t column);
    // Where a waiting card stands across: 14 points to the left, or in place under reduced motion.
    static double entranceOffset(const MotionPolicy& policy);

    // ---- Cards
    // "Quarn Search" for a search, else the address's host (empty without one).
    static std::string cardSubtitle(const FlowNode& node);
    // "Current step" for the current node, else the address's host.
    std::string accessibilityValue(const FlowNode& node) const;
    // "×2" from two visits on; none for one.
    static std::optional<std::string> visitCount(const FlowNode& node);
    bool isCurrent(const FlowNode& node) const { return currentNodeID_ == node.id; }

private:
    struct Tree;
    const Tree& tree() const;
    const FlowChildIndex& childIndex() const;

    std::function<Date()> now_;
    FlowTrail trail_;
    std::optional<Uuid> currentNodeID_;
    bool isPrivate_ = false;
    bool isRecording_ = true;
    std::optional<UserInterfaceSizeClass> sizeClass_;
    std::optional<Uuid> selectedRoot_;

    mutable std::optional<std::vector<FlowJourney>> journeys_;
    mutable std::optional<std::optional<Uuid>> currentRoot_;
    mutable std::shared_ptr<FlowChildIndex> children_;
    mutable std::shared_ptr<Tree> tree_;
};

}  // namespace quarn
