#pragma once

#include <sigc++/connection.h>

#include <optional>
#include <string>

namespace quarn {

class BrowserWindowState;

// The find bar's side of the window's find state. While the bar exists, a
// change of the query forgets the last search's outcome (without searching),
// so "Not found" never outlives the text it was about.
class FindBarModel {
public:
    // `state` must outlive the bar.
    explicit FindBarModel(BrowserWindowState& state);
    ~FindBarModel();

    FindBarModel(const FindBarModel&) = delete;
    FindBarModel& operator=(const FindBarModel&) = delete;

    // "Not found" shows only after a search that found nothing, for a query
    // that is not empty.
    static bool showsNotFound(const std::optional<bool>& found, const std::string& query);
    bool showsNotFound() const;
    static std::string notFoundText();
    static std::string placeholder();

    // Return in the field: backwards exactly while Shift is held.
    void submit(bool shiftHeld);
    void findPrevious();
    void findNext();
    // "Close" or Escape.
    void close();

private:
    BrowserWindowState& state_;
    sigc::connection connection_;
};

}  // namespace quarn
