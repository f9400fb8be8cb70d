/*
 * Words the save-session sheet and stores its snapshot, turning a thrown store error into a toast
 * instead of passing it to the caller.
 */
#include "windows/presenters/SaveSessionModel.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/SessionSnapshot.hpp"
#include "windows/SessionStore.hpp"

#include <exception>

namespace quarn {

std::string SaveSessionModel::proposedName(Date now) {
    return trFormat("Session of %s", {formatAbbreviatedDateShortTime(now)});
}

std::string SaveSessionModel::countsText(const SessionSnapshot& snapshot) {
    return fillFormat(tr("%d windows and %d tabs will be saved. Private windows are never included."),
                      {formatCount(static_cast<int64_t>(snapshot.windows.size())), formatCount(snapshot.tabCount())});
}

void SaveSessionModel::save(BrowserWindowState& state, SessionStore& store, std::string_view name,
                            const SessionSnapshot& snapshot) {
    try {
        store.saveNamed(name, snapshot);
        // Set only once saveNamed has returned; if it throws, the handler's message is shown
        // instead.
        state.toast = tr("Session saved.");
    } catch (const std::exception&) {
        state.toast = tr("The session could not be saved.");
    }
    // Reached after success and failure alike, so a failed save closes the sheet too. No
    // assignment is made when no sheet is open.
    if (state.sheet() != OverlaySheet::none) state.sheet = OverlaySheet::none;
}

}  // namespace quarn
