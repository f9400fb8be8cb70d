/*
 * Passes the find bar's actions on to the window state and decides when "Not found" shows. It
 * keeps no copy of the query or the outcome: both are read from the state at each call.
 */
#include "windows/FindBarModel.hpp"

#include "base/I18n.hpp"
#include "windows/BrowserWindowState.hpp"

namespace quarn {

FindBarModel::FindBarModel(BrowserWindowState& state) : state_(state) {
    connection_ = state_.findQuery.observe([this](const std::string&) {
        // This tests whether there is an outcome, not whether it was true, so a failed search is
        // cleared as well.
        if (state_.findFound()) state_.findFound = std::nullopt;
    });
}

// The observer captures this object, and the state outlives it; left connected, the next query
// change would call into a destroyed bar.
FindBarModel::~FindBarModel() { connection_.disconnect(); }

bool FindBarModel::showsNotFound(const std::optional<bool>& found, const std::string& query) {
    // An outcome that is not set compares unequal to false, so nothing shows before the first
    // search.
    return found == false && !query.empty();
}

bool FindBarModel::showsNotFound() const { return showsNotFound(state_.findFound(), state_.findQuery()); }

std::string FindBarModel::notFoundText() { return tr("Not found"); }

std::string FindBarModel::placeholder() { return tr("Find in page"); }

void FindBarModel::submit(bool shiftHeld) { state_.findInPage(shiftHeld); }

void FindBarModel::findPrevious() { state_.findInPage(true); }

void FindBarModel::findNext() { state_.findInPage(false); }

void FindBarModel::close() {
    if (state_.findVisible()) state_.findVisible = false;
}

}  // namespace quarn
