/*
 * Holds the state of a zoomable map of tab cards and turns clicks, keys, drags and wheel movement
 * into changes of that state and into callbacks. The map and the search matches are built on first
 * use and dropped when their inputs change. viewport_ is where the view is heading, while
 * shownScale_ and shownOffset_ are what is drawn; notify updates them and then calls onChange.
 * While something moves, advance has to be called with the current time to step the shown values.
 */
#include "flow/ConstellationController.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Url.hpp"
#include "design/MotionPolicy.hpp"
#include "design/VeruHaptics.hpp"
#include "tabs/SafetyRules.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace quarn {

namespace {

double clampScale(double scale) {
    return std::min(ConstellationController::kMaxScale, std::max(ConstellationController::kMinScale, scale));
}

}  // namespace

ConstellationController::ConstellationController(std::vector<ConstellationItem> items,
                                                 std::optional<Uuid> selectedID, bool isPrivate, Callbacks callbacks)
    : items_(std::move(items)), selectedID_(selectedID), isPrivate_(isPrivate), callbacks_(std::move(callbacks)) {}

void ConstellationController::setInputs(std::vector<ConstellationItem> items, std::optional<Uuid> selectedID,
                                        bool isPrivate) {
    if (items != items_) {
        items_ = std::move(items);
        map_.reset();
        matches_.reset();
    }
    selectedID_ = selectedID;
    isPrivate_ = isPrivate;
    // Picks whose tab is gone are dropped, so a later group or close does not name them. With a
    // and b picked and b gone, a stays picked and no token is sent; if a goes too, the pick
    // empties and the spring token is sent.
    std::unordered_set<Uuid> open;
    for (const auto& each : items_) open.insert(each.id);
    std::set<Uuid> kept;
    for (const auto& id : picked_)
        if (open.contains(id)) kept.insert(id);
    const bool wasEmpty = picked_.empty();
    picked_ = std::move(kept);
    notify(ChangeKind::content,
           wasEmpty != picked_.empty() ? std::optional(MotionToken::spring) : std::optional<MotionToken>());
}

void ConstellationController::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    map_.reset();
    notify(ChangeKind::content);
}

void ConstellationController::setCanvasSize(Size size) {
    if (size == size_) return;
    size_ = size;
    notify(ChangeKind::viewport);
}

ConstellationMap::CardSize ConstellationController::cardSize() const {
    return compact_ ? ConstellationMap::CardSize{132, 96} : ConstellationMap::CardSize{168, 118};
}

// Builds the map on first use after a reset. placed_ is filled in the same step, parallel to
// items_, so code that reads it has to call this first; an item without a position keeps an empty
// entry. The returned reference is good until map_ is next reset.
const ConstellationMap& ConstellationController::map() const {
    if (!map_) {
        map_.emplace(items_, cardSize());
        // Frames place every card: by item index, not by a tree search per card.
        placed_.assign(items_.size(), std::nullopt);
        for (size_t i = 0; i < items_.size(); ++i)
            if (const auto found = map_->positions.find(items_[i].id); found != map_->positions.end())
                placed_[i] = found->second;
    }
    return *map_;
}

const std::set<Uuid>& ConstellationController::matches() const {
    if (!matches_) {
        matches_ = matchingItemIDs(items_, query_);
        matching_.assign(items_.size(), false);
        for (size_t i = 0; i < items_.size(); ++i) matching_[i] = matches_->contains(items_[i].id);
    }
    return *matches_;
}

// The middle of the map's bounds lands in the middle of the canvas, moved by the shown offset.
// With scale 0.5, a canvas 800 wide and an offset of 20, a point 100 right of the middle lands at
// 50 + 400 + 20 = 470.
Point ConstellationController::screenPoint(Point p) const {
    const Rect& b = map().bounds;
    const double midX = b.x + b.width / 2, midY = b.y + b.height / 2;
    const double s = shownScale_;
    return {(p.x - midX) * s + size_.width / 2 + shownOffset_.width,
            (p.y - midY) * s + size_.height / 2 + shownOffset_.height};
}

// The inverse of screenPoint, using the same shown values, so a drop during a zoom animation
// refers to what is on screen.
Point ConstellationController::mapPoint(Point q) const {
    const Rect& b = map().bounds;
    const double midX = b.x + b.width / 2, midY = b.y + b.height / 2;
    const double s = shownScale_;
    return {midX + (q.x - size_.width / 2 - shownOffset_.width) / s,
            midY + (q.y - size_.height / 2 - shownOffset_.height) / s};
}

// Takes the tighter of the two directions after the margin, then applies the lower limit and the
// cap of 1.15. When not compact, a 1180 by 780 canvas with bounds of 500 by 300 gives 2 both ways,
// so 1.15 is used. Bounds without area give 1, which avoids dividing by zero.
double ConstellationController::fitScale() const {
    const Rect& b = map().bounds;
    if (!(b.width > 0 && b.height > 0)) return 1;
    const double margin = compact_ ? 60 : 180;
    double f = std::min((size_.height - margin) / b.height, (size_.width - margin) / b.width);
    f = std::max(f, kMinScale);
    if (f > 1.15) f = 1.15;
    return f;
}

// The shown viewport is updated before onChange runs, so an observer reads current values. The
// view animates only for a viewport change with a token; for content the token is just passed on.
void ConstellationController::notify(ChangeKind kind, std::optional<MotionToken> token) {
    showViewport(kind == ChangeKind::viewport && token.has_value(), token);
    if (onChange) onChange(kind, token);
}

void ConstellationController::showViewport(bool animated, std::optional<MotionToken> token) {
    const AnimatedValue<3>::Vector target{viewport_.scale, viewport_.offset.width, viewport_.offset.height};
    // A notification that leaves the target alone must not cut short a running zoom, so it stops
    // here, and moving_ keeps its value.
    if (target == viewMotion_.target()) return;
    const double now = clockNow();
    if (animated)
        viewMotion_.animateTo(target, MotionPolicy::current().resolve(*token), now);
    else
        viewMotion_.jumpTo(target);
    const auto shown = viewMotion_.valueAt(now);
    shownScale_ = shown[0];
    shownOffset_ = {shown[1], shown[2]};
    moving_ = !viewMotion_.isSettled(now) || settling_.has_value();
}

// Animations start at this time, so the time given to advance has to come from the same clock, in
// seconds.
double ConstellationController::clockNow() const {
    if (clock) return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ConstellationController::advance(double now) {
    bool moving = !viewMotion_.isSettled(now);
    const auto shown = viewMotion_.valueAt(now);
    shownScale_ = shown[0];
    shownOffset_ = {shown[1], shown[2]};
    if (settling_) {
        // The place is asked each frame: a move puts the tab in another cluster.
        const auto& positions = map().positions;
        const auto found = positions.find(settling_->id);
        if (found == positions.end()) {
            settling_.reset();
        } else {
            const AnimatedValue<2>::Vector slot{found->second.x, found->second.y};
            // Retargeted only when the place differs, since starting anew each frame would give
            // the spring no time to run.
            if (slot != settling_->center.target())
                settling_->center.animateTo(slot, MotionPolicy::current().resolve(MotionToken::spring), now);
            if (settling_->center.isSettled(now)) {
                settling_.reset();
            } else {
                const auto at = settling_->center.valueAt(now);
                settling_->shown = {at[0], at[1]};
                moving = true;
            }
        }
    }
    moving_ = moving;
    return moving;
}

std::optional<Uuid> ConstellationController::settlingCard() const {
    if (!settling_) return std::nullopt;
    return settling_->id;
}

// fitted_ is shared with appearStep: whichever runs first sets the scale, and the other then
// leaves the zoom alone.
void ConstellationController::fitOnce() {
    if (fitted_) return;
    viewport_.scale = fitScale();
    fitted_ = true;
    // Shown at once; the caller lays the map out anew.
    showViewport(false, std::nullopt);
}

void ConstellationController::appearStep() {
    if (!fitted_) {
        viewport_.scale = fitScale();
        fitted_ = true;
    }
    // The cursor starts on the selected tab, and appeared_ lifts the cards from factor 0.3 and
    // opacity 0. The token reaches onChange for that entrance; the viewport itself jumps, as the
    // kind is content.
    cursor_ = selectedID_;
    keyboard_ = true;
    appeared_ = true;
    notify(ChangeKind::content, MotionToken::expressive);
}

// The offset changes by the same ratio as the scale, so the map point in the middle of the canvas
// stays there. From scale 1 and offset 40, a factor of 1.25 within the limits gives offset 50, and
// 40 / 1 equals 50 / 1.25. The caller has to notify.
void ConstellationController::zoomBy(double factor) {
    const double s = viewport_.scale;
    const double next = clampScale(s * factor);
    viewport_.offset = {viewport_.offset.width * next / s, viewport_.offset.height * next / s};
    viewport_.scale = next;
}

void ConstellationController::zoomIn() {
    zoomBy(1.25);
    notify(ChangeKind::viewport, MotionToken::standard);
}

void ConstellationController::zoomOut() {
    zoomBy(0.8);
    notify(ChangeKind::viewport, MotionToken::standard);
}

void ConstellationController::fitAll() {
    viewport_ = {fitScale(), {0, 0}, std::nullopt, std::nullopt};
    notify(ChangeKind::viewport, MotionToken::expressive);
}

void ConstellationController::scrollWheel(double dx, double dy, bool command) {
    if (command) {
        zoomBy(dy > 0 ? 1.06 : 0.94);
    } else {
        viewport_.offset.width += dx;
        viewport_.offset.height += dy;
    }
    notify(ChangeKind::viewport);
}

void ConstellationController::panChanged(double translationX, double translationY) {
    // The translation counts from the start of the drag, so the offset at that moment is kept as
    // the base. With a base of 10, translations of 5 and then 8 give 15 and 18, not 23.
    if (!viewport_.baseOffset) viewport_.baseOffset = viewport_.offset;
    viewport_.offset = {viewport_.baseOffset->width + translationX, viewport_.baseOffset->height + translationY};
    notify(ChangeKind::viewport);
}

void ConstellationController::panEnded() {
    viewport_.baseOffset.reset();
    notify(ChangeKind::viewport);
}

void ConstellationController::pinchChanged(double magnification) {
    viewport_.pinch(magnification, {0, 0}, kMinScale, kMaxScale);
    notify(ChangeKind::viewport);
}

void ConstellationController::pinchEnded() {
    viewport_.endGesture();
    notify(ChangeKind::viewport);
}

bool ConstellationController::handleKey(Key key) {
    switch (key) {
        case Key::left: return moveCursor(-1, 0);
        case Key::right: return moveCursor(1, 0);
        case Key::up: return moveCursor(0, -1);
        case Key::down: return moveCursor(0, 1);
        case Key::enter:
            if (cursor_ && callbacks_.onOpen) callbacks_.onOpen(*cursor_);
            return true;
        case Key::space:
            if (cursor_) togglePick(*cursor_);
            return true;
        case Key::backspace: closeAtCursor(); return true;
        case Key::escape:
            // Escape works in two stages: the first press clears the pick, and the next one
            // dismisses.
            if (!picked_.empty())
                setPicked({});
            else if (callbacks_.onDismiss)
                callbacks_.onDismiss();
            return true;
        case Key::slash:
            ++searchFocus_;
            notify(ChangeKind::content);
            return true;
    }
    return false;
}

// Starts from the cursor, else the selected tab, else the first item. With no neighbour in that
// direction the cursor stays at the start, and the key still counts as handled.
bool ConstellationController::moveCursor(int dx, int dy) {
    std::optional<Uuid> start = cursor_ ? cursor_ : selectedID_;
    if (!start && !items_.empty()) start = items_.front().id;
    if (!start) return false;
    const auto next = map().neighbor(*start, dx, dy);
    cursor_ = next ? next : start;
    notify(ChangeKind::content);
    return true;
}

void ConstellationController::closeAtCursor() {
    if (!picked_.empty()) {
        // A copy, because onClose may lead to setInputs, which replaces picked_ while the callback
        // is still using the set.
        const std::set<Uuid> closing = picked_;
        if (callbacks_.onClose) callbacks_.onClose(closing);
        setPicked({});
        return;
    }
    if (!cursor_) return;
    const Uuid closing = *cursor_;
    // Looked up before closing, while the tab still has its place in the map. With no neighbour to
    // the right the cursor empties, and the next arrow key starts from the selected tab.
    const auto next = map().neighbor(closing, 1, 0);
    if (callbacks_.onClose) callbacks_.onClose({closing});
    cursor_ = next;
    notify(ChangeKind::content);
}

// The spring token goes out only when the pick starts or ends: from none to one sends it, from one
// to two does not.
void ConstellationController::setPicked(std::set<Uuid> picked) {
    const bool wasEmpty = picked_.empty();
    picked_ = std::move(picked);
    notify(ChangeKind::content,
           wasEmpty != picked_.empty() ? std::optional(MotionToken::spring) : std::optional<MotionToken>());
}

void ConstellationController::togglePick(const Uuid& id) {
    std::set<Uuid> next = picked_;
    if (!next.erase(id)) next.insert(id);
    setPicked(std::move(next));
}

void ConstellationController::setKeyboard(bool focused) {
    if (focused == keyboard_) return;
    keyboard_ = focused;
    notify(ChangeKind::content);
}

void ConstellationController::setQuery(std::string query) {
    if (query == query_) return;
    query_ = std::move(query);
    matches_.reset();
    notify(ChangeKind::content);
}

void ConstellationController::openFirstMatch() {
    const auto& ids = matches();
    for (const auto& each : items_)
        if (ids.contains(each.id)) {
            if (callbacks_.onOpen) callbacks_.onOpen(each.id);
            return;
        }
}

bool ConstellationController::leaveSearch() {
    query_.clear();
    matches_.reset();
    keyboard_ = true;
    notify(ChangeKind::content);
    return true;
}

void ConstellationController::clickCard(const Uuid& id, Modifiers modifiers) {
    cursor_ = id;
    // Once something is picked, a plain click toggles cards too; a tab opens only with neither
    // modifier held and an empty pick.
    if (modifiers.command || modifiers.shift || !picked_.empty()) {
        togglePick(id);
        return;
    }
    notify(ChangeKind::content);
    if (callbacks_.onOpen) callbacks_.onOpen(id);
}

void ConstellationController::tapBackground() { setPicked({}); }

void ConstellationController::closeCard(const Uuid& id) {
    if (callbacks_.onClose) callbacks_.onClose({id});
}

void ConstellationController::dragChanged(const Uuid& id, Size translation) {
    // Picking up a card that is still springing ends the spring, so the drag alone places it.
    if (settling_ && settling_->id == id) settling_.reset();
    dragging_ = Dragging{id, translation};
    notify(ChangeKind::content);
}

// cardCenter and translation are in canvas coordinates and become one map point. A drop outside
// the clusters, or inside the card's own, calls no onMove, and the card returns to its place.
void ConstellationController::dropCard(const Uuid& id, Point cardCenter, Size translation) {
    const Point dropped = mapPoint({cardCenter.x + translation.width, cardCenter.y + translation.height});
    const ConstellationMap& current = map();
    const auto* target = current.clusterAt(dropped);
    const auto* source = current.clusterContaining(id);
    // Copied: onMove may change the items, and with them the map.
    std::optional<ConstellationMap::Cluster> moveTo;
    if (target && (!source || source->id != target->id)) moveTo = *target;
    // The card springs from where it was let go to its place.
    const MotionAnimation spring = MotionPolicy::current().resolve(MotionToken::spring);
    if (const auto slot = current.positions.find(id); slot != current.positions.end() && !spring.isNone()) {
        Settling settling{id, AnimatedValue<2>({dropped.x, dropped.y}), dropped};
        settling.center.animateTo({slot->second.x, slot->second.y}, spring,
                                  clockNow());
        settling_ = std::move(settling);
        // Set here because notify leaves moving_ untouched when the viewport target is unchanged.
        moving_ = true;
    }
    // settling_ is in place before the drag ends, so the card is not shown at its resting place in
    // between.
    dragging_.reset();
    notify(ChangeKind::content, MotionToken::spring);
    if (moveTo) {
        VeruHaptics::play(VeruHaptics::Kind::snap);
        if (callbacks_.onMove) callbacks_.onMove(id, *moveTo);
    }
}

const ConstellationItem* ConstellationController::item(const Uuid& id) const {
    for (const auto& each : items_)
        if (each.id == id) return &each;
    return nullptr;
}

// Cards follow the zoom between kLightScale and 1.25 while their positions follow it fully, so at
// scale 2 a card is drawn at 1.25 and the gaps widen.
double ConstellationController::cardScaleFactor(double scale) {
    double c = scale;
    if (c > 1.25) c = 1.25;
    if (c <= kLightScale) c = kLightScale;
    return c;
}

// Each card waits 0.012 longer than the one before, up to index 24: index 10 waits 0.12, and index
// 500 waits 0.288 like index 24.
double ConstellationController::entranceDelay(size_t index) {
    return static_cast<double>(std::min<size_t>(index, 24)) * 0.012;
}

std::optional<ConstellationController::Card> ConstellationController::card(size_t index) const {
    if (index >= items_.size()) return std::nullopt;
    const ConstellationItem& tab = items_[index];
    const ConstellationMap& current = map();
    const auto& position = placed_[index];
    if (!position) return std::nullopt;
    // Called for its side effect: it fills matching_, read below by index, as map() above fills
    // placed_.
    matches();
    Card result;
    result.id = tab.id;
    result.index = index;
    result.restingCenter = screenPoint(*position);
    result.isDragged = dragging_ && dragging_->id == tab.id;
    result.center = result.restingCenter;
    const bool settling = settling_ && settling_->id == tab.id && !result.isDragged;
    if (result.isDragged) {
        result.center.x += dragging_->translation.width;
        result.center.y += dragging_->translation.height;
    } else if (settling) {
        // shown is in map coordinates, so panning or zooming carries the springing card along.
        result.center = screenPoint(settling_->shown);
    }
    result.lightweight = current.isLightweight || shownScale_ < kLightScale;
    result.wantsThumbnail = !current.isLightweight;
    result.isCurrent = selectedID_ && *selectedID_ == tab.id;
    result.isPicked = !picked_.empty() && picked_.contains(tab.id);
    result.isCursor = keyboard_ && cursor_ && *cursor_ == tab.id;
    result.isDimmed = !matching_[index];
    result.scale = cardScaleFactor(shownScale_) * (result.isDragged ? 1.06 : 1) * (appeared_ ? 1 : 0.3);
    result.opacity = appeared_ ? 1 : 0;
    result.zIndex = result.isDragged || settling ? 10 : result.isCurrent ? 2 : 1;
    result.entranceDelay = entranceDelay(index);
    return result;
}

std::optional<Point> ConstellationController::restingCenter(size_t index) const {
    // Has to run first, because it sizes and fills placed_, against which the index is checked.
    map();
    if (index >= placed_.size() || !placed_[index]) return std::nullopt;
    return screenPoint(*placed_[index]);
}

// The group name wins, then the registrable domain of the address; without a usable host the
// result is empty.
std::string ConstellationController::accessibleValue(const ConstellationItem& tab) {
    if (tab.groupName) return *tab.groupName;
    if (tab.url)
        if (const auto parsed = Url::parse(*tab.url); parsed && !parsed->host().empty())
            return registrableDomain(parsed->host());
    return {};
}

// Titles and the choice of entries are fixed when the menu is built, while the pick is read again
// when an action runs. The actions capture this, so the controller must outlive them.
std::vector<ConstellationController::MenuEntry> ConstellationController::cardMenu(const Uuid& id) {
    std::vector<MenuEntry> entries;
    entries.push_back({tr("Open"), false, [this, id] {
                           if (callbacks_.onOpen) callbacks_.onOpen(id);
                       }});
    entries.push_back({picked_.contains(id) ? tr("Deselect") : tr("Select"), false, [this, id] { togglePick(id); }});
    if (picked_.size() >= 2)
        entries.push_back({trFormat("Group %s Tabs", {formatCount(static_cast<int64_t>(picked_.size()))}), false,
                           [this] { groupPicked(); }});
    if (const auto* tab = item(id); tab && tab->url)
        entries.push_back({tr("Copy Link"), false, [this, url = *tab->url] {
                               if (callbacks_.copyText) callbacks_.copyText(url);
                           }});
    entries.push_back({"", false, nullptr});
    const bool closesPick = picked_.size() >= 2 && picked_.contains(id);
    // With three picked, the entry on one of them closes all three; on a card outside the pick it
    // closes that card alone. The pick is cleared in both cases.
    entries.push_back(
        {closesPick ? trFormat("Close %s Tabs", {formatCount(static_cast<int64_t>(picked_.size()))}) : tr("Close Tab"),
         true, [this, id] {
             // The state of the moment decides, not the one the menu was built from.
             const std::set<Uuid> closing =
                 picked_.size() >= 2 && picked_.contains(id) ? picked_ : std::set<Uuid>{id};
             if (callbacks_.onClose) callbacks_.onClose(closing);
             setPicked({});
         }});
    return entries;
}

std::vector<ConstellationController::Chip> ConstellationController::chips() const {
    std::vector<Chip> result;
    const double s = shownScale_;
    for (const auto& cluster : map().clusters) {
        if (cluster.kind == ConstellationMap::ClusterKind::loose) continue;
        const Point c = screenPoint(cluster.center);
        // The chip sits near the top edge of its cluster: centre y 300, radius 100 and scale 0.5
        // give 300 - 50 + 4 = 254. Zoomed far out, it stays in the list with opacity 0.
        result.push_back({cluster.id, cluster.label.empty() ? tr("Group") : cluster.label,
                          cluster.kind == ConstellationMap::ClusterKind::group ? "square.stack.3d.up" : "globe",
                          cluster.colorIndex, Point{c.x, c.y - cluster.radius * s + 4},
                          s > kChipHiddenAtOrBelow ? 1.0 : 0.0});
    }
    return result;
}

bool ConstellationController::isLit(const ConstellationMap::Link& link) const {
    const auto& ids = matches();
    return ids.contains(link.from) && ids.contains(link.to);
}

ConstellationController::Header ConstellationController::header() const {
    const auto& current = map();
    // Loose clusters are not counted, just as they get no chip.
    const auto constellations = std::count_if(current.clusters.begin(), current.clusters.end(), [](const auto& c) {
        return c.kind != ConstellationMap::ClusterKind::loose;
    });
    return {tr("Tab Constellation"),
            trFormat("%s tabs · %s constellations",
                     {formatCount(static_cast<int64_t>(items_.size())), formatCount(constellations)}),
            current.isLightweight};
}

ConstellationController::SelectionBar ConstellationController::selectionBar() const {
    return {!picked_.empty(), trFormat("%s selected", {formatCount(static_cast<int64_t>(picked_.size()))}),
            picked_.size() >= 2};
}

void ConstellationController::groupPicked() {
    // A group needs two tabs; the bar disables the button below that.
    if (picked_.size() < 2) return;
    // Copied because the callback may lead to a change of picked_.
    const std::set<Uuid> grouping = picked_;
    if (callbacks_.onGroup) callbacks_.onGroup(grouping);
    setPicked({});
}

void ConstellationController::closePicked() {
    const std::set<Uuid> closing = picked_;
    // With nothing picked onClose is not called, but the content change is still reported.
    if (!closing.empty() && callbacks_.onClose) callbacks_.onClose(closing);
    setPicked({});
}

void ConstellationController::clearPick() { setPicked({}); }

}  // namespace quarn
