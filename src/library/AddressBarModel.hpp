#pragma once

#include "base/DebouncedTask.hpp"
#include "base/Property.hpp"
#include "library/AddressSuggestion.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserWindowState;
class Scheduler;

// The state behind one window's address field: the text being edited, the
// editing flags, the suggestion rows under the field and the highlighted row.
// The window's root view makes one and keeps it for the window's life; the
// window state is passed to the operations that need it. Main thread only.
class AddressBarModel {
public:
    // The pause after the last keystroke before the suggestions are rebuilt.
    static constexpr Scheduler::Duration kSuggestionDelay{90};

    // How many rows each source may add.
    static constexpr size_t kPastSearchLimit = 4;
    static constexpr size_t kTabRowsUpTo = 3;  // tab rows only while the list has at most this many rows
    static constexpr size_t kBookmarkLimit = 3;
    static constexpr size_t kHistoryLimit = 5;

    explicit AddressBarModel(Scheduler& scheduler);

    AddressBarModel(const AddressBarModel&) = delete;
    AddressBarModel& operator=(const AddressBarModel&) = delete;

    Property<std::string> text;
    // The field has the keyboard focus and is being edited.
    Property<bool> isEditing{false};
    // The user typed since editing began; suggestions are built only then.
    Property<bool> userTyped{false};
    // Set by the view when it writes `text` itself, so that the next change is
    // not taken for typing.
    Property<bool> isFilling{false};
    Property<std::vector<AddressSuggestion>> suggestions;
    Property<std::optional<size_t>> selection;

    // The list is shown exactly while this holds.
    bool showsSuggestions() const;

    // Rebuilds the rows for the typed text: the text itself as an address or
    // a search, past searches, the window's other open tabs, bookmarks and
    // history. A list equal to the shown one (subtitles aside) keeps the shown
    // rows and the highlight.
    void updateSuggestions(BrowserWindowState& window);
    // updateSuggestions after the pause, replacing a pending run; nothing
    // when the window has gone by then.
    void scheduleUpdate(std::weak_ptr<BrowserWindowState> window);
    void cancelPendingUpdate();
    bool hasPendingUpdate() const { return pendingUpdate_.isPending(); }

    // Moves the highlight by `delta` rows (−1 up, +1 down), wrapping around;
    // without a highlight, down starts at the first row and up at the last.
    void moveSelection(int delta);

    // Resets the model, then carries the suggestion out: switches to its tab,
    // runs a past search on the built-in results page, or opens the value as
    // typed input in the current tab. The page then takes the keyboard.
    void choose(const AddressSuggestion& suggestion, BrowserWindowState& window);

    // Empties the model; `isFilling` keeps its value.
    void reset();

private:
    DebouncedTask pendingUpdate_;
};

}  // namespace quarn
