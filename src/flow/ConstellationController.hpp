#pragma once

#include "base/Point.hpp"
#include "base/Uuid.hpp"
#include "design/AnimatedValue.hpp"
#include "design/MotionToken.hpp"
#include "design/VeruViewport.hpp"
#include "flow/ConstellationItem.hpp"
#include "flow/ConstellationMap.hpp"

#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarn {

// The state and rules of the tab constellation screen, without widgets: the
// viewport and its gestures, the keyboard cursor, the pick, the search, card
// clicks, drops and menus, and what the header and selection bar show. The map
// is kept per (items, card size) and the matches per (items, query), so pan,
// zoom and drag frames never rebuild them. Main thread only.
class ConstellationController {
public:
    using Size = VeruViewport::Size;

    struct Callbacks {
        std::function<void(const Uuid&)> onOpen;
        std::function<void(const std::set<Uuid>&)> onClose;
        std::function<void(const std::set<Uuid>&)> onGroup;
        std::function<void(const Uuid&, const ConstellationMap::Cluster&)> onMove;
        std::function<void()> onNewTab;
        std::function<void()> onDismiss;
        // Replaces the clipboard's contents with the text ("Copy Link").
        std::function<void(const std::string&)> copyText;
    };

    struct Dragging {
        Uuid id;
        Size translation;
        friend bool operator==(const Dragging&, const Dragging&) = default;
    };

    enum class Key { left, right, up, down, enter, space, backspace, escape, slash };

    struct Modifiers {
        bool command = false;  // Ctrl on this platform
        bool shift = false;
        bool alt = false;
    };

    // What a change touched, and the motion token it is animated with (none: not
    // animated). Viewport changes move the drawing only; content changes alter
    // marks, cards or rows.
    enum class ChangeKind { viewport, content };
    std::function<void(ChangeKind, std::optional<MotionToken>)> onChange;

    static constexpr double kMinScale = 0.18;
    static constexpr double kMaxScale = 2.2;
    static constexpr double kLightScale = 0.42;
    static constexpr double kChipHiddenAtOrBelow = 0.32;

    ConstellationController(std::vector<ConstellationItem> items, std::optional<Uuid> selectedID, bool isPrivate,
                            Callbacks callbacks);

    // New inputs from the host; the state stays. Picks of tabs that have gone are
    // dropped, so counts and actions only ever name open tabs.
    void setInputs(std::vector<ConstellationItem> items, std::optional<Uuid> selectedID, bool isPrivate);
    void setCompact(bool compact);
    void setCanvasSize(Size size);

    const Callbacks& callbacks() const { return callbacks_; }
    const std::vector<ConstellationItem>& items() const { return items_; }
    const std::optional<Uuid>& selectedID() const { return selectedID_; }
    bool isPrivate() const { return isPrivate_; }
    bool isCompact() const { return compact_; }
    Size canvasSize() const { return size_; }
    ConstellationMap::CardSize cardSize() const;

    const ConstellationMap& map() const;
    const std::set<Uuid>& matches() const;

    // State.
    const VeruViewport& viewport() const { return viewport_; }
    bool fitted() const { return fitted_; }
    const std::string& query() const { return query_; }
    const std::set<Uuid>& picked() const { return picked_; }
    const std::optional<Uuid>& cursor() const { return cursor_; }
    const std::optional<Dragging>& dragging() const { return dragging_; }
    bool appeared() const { return appeared_; }
    int searchFocus() const { return searchFocus_; }
    bool keyboard() const { return keyboard_; }

    // What is on screen trails the state while a change animates: the zoom
    // buttons and "Fit All Tabs" move the viewport, and a dropped card springs
    // from where it was let go to its place (in its new cluster after a move),
    // each with its token under MotionPolicy::current(). Gestures and every
    // other change show at once. Card places, chips and points all follow the
    // shown viewport. Seconds on `clock`, the monotonic clock by default.
    std::function<double()> clock;
    // Moves what is shown to `now`; true while something still moves.
    bool advance(double now);
    // Ends every motion: the state shows at once.
    void settle() { advance(std::numeric_limits<double>::max()); }
    bool isMoving() const { return moving_; }
    double shownScale() const { return shownScale_; }
    Size shownOffset() const { return shownOffset_; }
    // The dropped card on its way to its place.
    std::optional<Uuid> settlingCard() const;

    // Map plane <-> canvas points, through the shown viewport.
    Point screenPoint(Point mapPoint) const;
    Point mapPoint(Point viewPoint) const;
    double fitScale() const;

    // Viewport.
    // Fits the map to the canvas unless it was fitted before (appearing does it
    // too), shown at once and without a change notice: the caller lays out anew.
    void fitOnce();
    void appearStep();
    void zoomIn();
    void zoomOut();
    void fitAll();
    void scrollWheel(double dx, double dy, bool command);
    void panChanged(double translationX, double translationY);
    void panEnded();
    void pinchChanged(double magnification);
    void pinchEnded();

    // Keyboard, cursor, pick.
    // True when the key was handled.
    bool handleKey(Key key);
    bool moveCursor(int dx, int dy);
    void closeAtCursor();
    void togglePick(const Uuid& id);
    void setKeyboard(bool focused);

    // Search.
    void setQuery(std::string query);
    void openFirstMatch();
    bool leaveSearch();

    // Cards.
    void clickCard(const Uuid& id, Modifiers modifiers);
    void tapBackground();
    void closeCard(const Uuid& id);  // the card's own close button
    void dragChanged(const Uuid& id, Size translation);
    // End of a card drag: the card's unmoved centre in the canvas plus the final
    // translation.
    void dropCard(const Uuid& id, Point cardCenter, Size translation);

    struct Card {
        Uuid id;
        size_t index = 0;
        Point center;          // on the canvas, drag included
        Point restingCenter;   // without the drag
        double scale = 1;      // zoom, drag and entrance factors together
        double opacity = 1;
        bool lightweight = false;
        bool wantsThumbnail = false;
        bool isCurrent = false;
        bool isPicked = false;
        bool isCursor = false;
        bool isDimmed = false;
        bool isDragged = false;
        int zIndex = 1;
        double entranceDelay = 0;  // seconds
    };
    // Nothing for a tab that has no place in the map.
    std::optional<Card> card(size_t index) const;
    // Where the tab's card rests on the canvas, without building its state.
    std::optional<Point> restingCenter(size_t index) const;
    // The zoom factor of cards: the scale kept within 0.42 … 1.25.
    static double cardScaleFactor(double scale);
    static double entranceDelay(size_t index);
    // What assistive technologies read after the title: the group name, else the
    // site, else nothing. Parses the address, so it is asked for apart from the
    // per-frame card state.
    static std::string accessibleValue(const ConstellationItem& item);

    struct MenuEntry {
        std::string label;  // empty for the divider
        bool destructive = false;
        std::function<void()> action;
        bool isDivider() const { return label.empty(); }
    };
    std::vector<MenuEntry> cardMenu(const Uuid& id);

    struct Chip {
        std::string clusterID;
        std::string text;
        std::string symbol;
        int colorIndex = 0;
        Point center;
        double opacity = 1;
    };
    std::vector<Chip> chips() const;
    // A link is lit when both ends match the search.
    bool isLit(const ConstellationMap::Link& link) const;

    struct Header {
        std::string title;
        std::string counts;
        bool showsLightView = false;
    };
    Header header() const;

    struct SelectionBar {
        bool visible = false;
        std::string label;
        bool groupEnabled = false;
    };
    SelectionBar selectionBar() const;
    void groupPicked();
    void closePicked();
    void clearPick();

private:
    void notify(ChangeKind kind, std::optional<MotionToken> token = std::nullopt);
    void showViewport(bool animated, std::optional<MotionToken> token);
    double clockNow() const;
    void setPicked(std::set<Uuid> picked);
    void zoomBy(double factor);
    const ConstellationItem* item(const Uuid& id) const;

    std::vector<ConstellationItem> items_;
    std::optional<Uuid> selectedID_;
    bool isPrivate_;
    Callbacks callbacks_;
    bool compact_ = false;
    Size size_;

    VeruViewport viewport_;
    bool fitted_ = false;
    std::string query_;
    std::set<Uuid> picked_;
    std::optional<Uuid> cursor_;
    std::optional<Dragging> dragging_;
    bool appeared_ = false;
    int searchFocus_ = 0;
    bool keyboard_ = false;

    // Scale, offset width, offset height.
    AnimatedValue<3> viewMotion_{{1, 0, 0}};
    double shownScale_ = 1;
    Size shownOffset_;
    struct Settling {
        Uuid id;
        AnimatedValue<2> center;  // on the map plane
        Point shown;
    };
    std::optional<Settling> settling_;
    bool moving_ = false;

    mutable std::optional<ConstellationMap> map_;
    mutable std::optional<std::set<Uuid>> matches_;
    // Per item index, made with the map and the matches.
    mutable std::vector<std::optional<Point>> placed_;
    mutable std::vector<char> matching_;
};

}  // namespace quarn
