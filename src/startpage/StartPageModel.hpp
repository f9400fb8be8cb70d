#pragma once

#include "app/AppSettings.hpp"
#include "base/Dates.hpp"
#include "base/Property.hpp"
#include "sync/SearchHistoryItem.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserTab;
class BrowserWindowState;

// What the start page of one tab does with its search field: the text being
// typed, the highlighted past search, the greeting and the placeholder. It
// keeps nothing else; the window, the settings and the synchronised search
// history are read when asked. Main thread only.
class StartPageModel {
public:
    static constexpr size_t kMatchLimit = 5;

    StartPageModel(BrowserWindowState& state, std::shared_ptr<BrowserTab> tab);

    // What is typed in the field; every change clears the highlight.
    Property<std::string> query;
    // The highlighted row of the past-search list.
    Property<std::optional<int>> selection;
    // Whether the field has the keyboard focus.
    Property<bool> focused{false};

    // "Good morning" 5:00–11:59, "Good afternoon" 12:00–17:59, else "Good
    // evening", by the local hour of `time`.
    static std::string greeting(Date time);
    // The greeting for the window's current time.
    std::string greeting() const;
    // The field's placeholder for the chosen search engine.
    static std::string placeholder(const AppSettings& settings);

    bool isPrivate() const;
    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }

    // The past searches offered under the field: none without focus, in a
    // private window, without a synchronised library, or when the stored
    // search preferences keep no history; else at most five that contain the
    // typed text.
    std::vector<SearchHistoryItem> searchMatches() const;
    // Down (+1) and Up (−1) move the highlight round the list; false (the key
    // goes on to the field) when there is nothing to highlight.
    bool moveSelection(int step);
    // Return: the highlighted past search, else the typed text in this tab.
    void submitQuery();
    // Empties the field and loads the built-in service's results for `text` in this tab.
    void openPastSearch(const std::string& text);

private:
    std::weak_ptr<BrowserWindowState> state_;
    std::shared_ptr<BrowserTab> tab_;
};

}  // namespace quarn
