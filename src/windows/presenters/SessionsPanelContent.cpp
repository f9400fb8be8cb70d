/*
 * Lists named sessions and recently closed tabs as one run of rows, and reopens a saved session.
 * load builds the rows, each holding either a session or a closed tab, and the Row methods choose
 * their text by testing session first. restore hands the snapshot to a callback, so opening
 * windows is left to the caller.
 */
#include "windows/presenters/SessionsPanelContent.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "windows/SessionSnapshot.hpp"
#include "windows/SessionStore.hpp"

namespace quarn {

// The prefixes keep a file name and a tab id from ever colliding as keys. A row without a session
// must hold a closed tab, which is dereferenced here untested; load fills exactly one of the two.
KeyedRow SessionsPanelContent::Row::keyed() const {
    if (session) return {"session:" + session->fileName, title() + '\n' + detail()};
    return {"closed:" + closedTab->id.toString(), closedTabTitle(*closedTab)};
}

std::string SessionsPanelContent::Row::title() const {
    if (!session) return closedTab ? closedTabTitle(*closedTab) : std::string();
    return session->name.empty() ? tr("Untitled session") : session->name;
}

std::string SessionsPanelContent::Row::detail() const {
    if (!session) return {};
    return fillFormat(tr("%d tabs · %s"),
                      {formatCount(session->tabCount), formatAbbreviatedDateShortTime(session->savedAt)});
}

std::vector<KeyedRow> SessionsPanelContent::keyedRows() const {
    std::vector<KeyedRow> out;
    for (const auto& row : rows) out.push_back(row.keyed());
    return out;
}

SessionsPanelContent SessionsPanelContent::load(const SessionStore& store,
                                                const std::vector<TabSnapshot>& recentlyClosed, bool isPrivate) {
    SessionsPanelContent content;
    content.isPrivate = isPrivate;
    // A private window gets no rows and both flags false, and the store is not read.
    if (isPrivate) return content;
    for (auto& session : store.namedSessions()) content.rows.push_back({std::move(session), std::nullopt});
    // Must be taken before the closed tabs are appended: with no sessions and two closed tabs it
    // is false here, but would be true after the next loop.
    content.hasSessions = !content.rows.empty();
    for (const auto& tab : recentlyClosed) content.rows.push_back({std::nullopt, tab});
    content.hasClosedTabs = !recentlyClosed.empty();
    return content;
}

bool SessionsPanelContent::restore(const SessionStore& store, const NamedSession& session,
                                   const std::function<void(const SessionSnapshot&)>& open) {
    auto snapshot = store.loadNamed(session);
    if (!snapshot) return false;
    open(*snapshot);
    return true;
}

std::string SessionsPanelContent::closedTabTitle(const TabSnapshot& tab) {
    if (!tab.title.empty()) return tab.title;
    return tab.url.value_or("");
}

}  // namespace quarn
