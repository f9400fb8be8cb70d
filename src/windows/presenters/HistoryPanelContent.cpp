/*
 * Builds the history panel's rows from the store, carries out the actions on a visit, and reloads
 * the list when the query changes or the store finishes loading. A load yields one of several
 * states; only the list state has rows, which alternate between a day heading and its visits.
 * Deletions change the history store and, where present, the flow trail, then raise the window's
 * history revision. The model keeps the last query so that a delayed answer uses the newest one.
 */
#include "windows/presenters/HistoryPanelContent.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Url.hpp"
#include "flow/FlowStore.hpp"
#include "library/HistoryStore.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

#include <unordered_map>

namespace quarn {

// A row without a visit is a day heading. The prefixes keep the two kinds of key apart, and the
// second string holds the displayed text, so an edited title changes it while the key stays the
// same.
KeyedRow HistoryPanelContent::Row::keyed() const {
    if (!visit) return {"day:" + heading, heading};
    return {"visit:" + std::to_string(visit->id), visit->url + '\n' + visit->title + '\n' + time};
}

std::string HistoryPanelContent::Row::displayTitle() const {
    if (!visit) return heading;
    return visit->title.empty() ? visit->url : visit->title;
}

std::vector<KeyedRow> HistoryPanelContent::keyedRows() const {
    std::vector<KeyedRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(row.keyed());
    return out;
}

// Groups follow the first appearance of their heading, and visits keep their order within a group.
// Headings A, B, A give two groups, with the third visit joining the first group.
std::vector<HistoryPanelContent::Group> HistoryPanelContent::groupByDay(const std::vector<HistoryEntry>& visits,
                                                                        const DayFormatter& days, Date now) {
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> byHeading;
    for (const auto& visit : visits) {
        std::string heading = days.heading(visit.visitedAt, now);
        // The index is the position the group would get if new. The map copies the heading, so it
        // can still be moved into the group below.
        auto [found, isNew] = byHeading.try_emplace(heading, groups.size());
        if (isNew) groups.push_back({std::move(heading), {}});
        groups[found->second].visits.push_back(visit);
    }
    return groups;
}

HistoryPanelContent HistoryPanelContent::load(bool isPrivate, HistoryStore& history, std::string_view query,
                                              const DayFormatter& days, Date now) {
    HistoryPanelContent content;
    // Returns before the store is asked, so a private window gets neither rows nor a count.
    if (isPrivate) {
        content.state = State::privateNotice;
        return content;
    }
    bool loading = false;
    const auto visits = history.listEntries(query, kLimit, &loading);
    // Counts without the query, so the footer does not shrink while searching.
    content.count = history.countEntries();
    content.footer = fillFormat(tr("%d visits"), {formatCount(content.count)});
    if (loading) {
        content.state = State::loading;
        return content;
    }
    for (auto& group : groupByDay(visits, days, now)) {
        content.rows.push_back({std::nullopt, group.heading, {}});
        for (auto& visit : group.visits) {
            // Formatted before the visit is moved into its row.
            std::string time = days.shortTime(visit.visitedAt);
            content.rows.push_back({std::move(visit), {}, std::move(time)});
        }
    }
    content.state = content.rows.empty() ? State::empty : State::list;
    // Tells an empty history from a search that matched nothing.
    if (content.rows.empty()) content.emptyTitle = query.empty() ? tr("No history yet") : tr("No result");
    return content;
}

void HistoryPanelContent::open(BrowserWindowState& state, const HistoryEntry& visit, bool inNewTab) {
    auto address = Url::parse(visit.url);
    // An address that cannot be parsed opens nothing.
    if (!address) return;
    auto selected = state.selectedTab();
    // With no selected tab there is nothing to load into, so a new tab is opened even when none
    // was asked for.
    if (inNewTab || !selected) {
        state.openTab(*address, true, nullptr, nullptr);
        return;
    }
    selected->load(*address, true);
}

std::optional<std::string> HistoryPanelContent::siteHost(const HistoryEntry& visit) {
    auto address = Url::parse(visit.url);
    if (!address || address->host().empty()) return std::nullopt;
    return address->host();
}

void HistoryPanelContent::deleteVisit(BrowserWindowState& state, const HistoryEntry& visit) {
    state.profile->history->removeVisit(visit.id);
    if (state.profile->flow) state.profile->flow->change([&](FlowTrail& trail) { trail.removeURL(visit.url); });
    // Raised last, so that a reader of the new revision finds both stores already changed.
    state.historyRevision = state.historyRevision() + 1;
}

void HistoryPanelContent::deleteAllVisits(BrowserWindowState& state, const std::string& host) {
    state.profile->history->removeDomain(host);
    if (state.profile->flow) state.profile->flow->change([&](FlowTrail& trail) { trail.forgetSite(host); });
    state.historyRevision = state.historyRevision() + 1;
}

void HistoryPanelContent::clearHistory(BrowserWindowState& state) { state.performCommand(CommandID::clearHistory); }

HistoryPanelModel::HistoryPanelModel(HistoryStore& history, bool isPrivate, Scheduler& scheduler, Clock now,
                                     std::function<void()> changed)
    : history_(history),
      isPrivate_(isPrivate),
      scheduler_(scheduler),
      now_(std::move(now)),
      changed_(std::move(changed)) {
    // Nothing is read yet: a normal window counts as empty until the first reload().
    content_.state = isPrivate ? HistoryPanelContent::State::privateNotice : HistoryPanelContent::State::empty;
}

// A load callback may still be waiting; it checks this flag before it touches the model.
HistoryPanelModel::~HistoryPanelModel() { *alive_ = false; }

void HistoryPanelModel::reload(std::string_view query) {
    // Copied first, and only the copy is used afterwards: the callback below passes query_ itself,
    // so the incoming view may point into the string being replaced.
    query_ = std::string(query);
    content_ = HistoryPanelContent::load(isPrivate_, history_, query_, *days_, now_());
    if (content_.state == HistoryPanelContent::State::loading && !waitingForLoad_) {
        // Asked once; the answer reads the list with the query of that moment.
        waitingForLoad_ = true;
        std::weak_ptr<bool> alive = alive_;
        history_.whenLoaded(scheduler_, [this, alive] {
            if (auto live = alive.lock(); !live || !*live) return;
            // Cleared before reloading, so that the reload can wait again if the store still
            // reports loading.
            waitingForLoad_ = false;
            reload(query_);
        });
    }
    // Also called for the loading state, so the owner can show it before the list arrives.
    if (changed_) changed_();
}

}  // namespace quarn
