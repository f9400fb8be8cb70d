#pragma once

#include "base/Url.hpp"
#include "library/AddressSuggestion.hpp"
#include "tabs/SecurityState.hpp"
#include "tabs/URLWarning.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BookmarkStore;

// What the address field shows around the selected tab: the idle label, the
// security indicator, the zoom badge and the bookmark star, and the symbol of
// each suggestion row. Plain rules over the tab's values, so the views only
// draw them.
struct AddressBarContent {
    // ---- Idle label
    enum class Tone { primary, secondary, tertiary };
    // One piece of the label, drawn in its tone and weight.
    struct Run {
        std::string text;
        Tone tone = Tone::primary;
        bool medium = false;
        bool operator==(const Run&) const = default;
    };
    enum class Truncation { tail, middle };
    struct IdleLabel {
        std::vector<Run> runs;
        Truncation truncation = Truncation::tail;
        std::string text() const;
        bool operator==(const IdleLabel&) const = default;
    };
    // The label of a tab at `address` (nothing: no tab, or a blank one): the
    // query of a results page; the full address when asked for or without a
    // host; else the site (the part before the registrable domain quieter)
    // and the path; else the placeholder.
    static IdleLabel idleLabel(const std::optional<Url>& address, bool showFullURL);
    // The text written into the field when it takes the keyboard: the query
    // of a results page, else the full address, else nothing.
    static std::string fillText(const std::optional<Url>& address);

    // ---- Security indicator
    enum class Color { secondary, yellow, orange };
    struct Indicator {
        std::string symbol;
        Color color = Color::secondary;
        std::string tooltip;
        std::string accessibilityLabel;
        // Pressing it focuses the field instead of opening the page popover.
        bool focusesField = false;
        bool operator==(const Indicator&) const = default;
    };
    // `address`, `security` and `warnings` are the selected tab's; without a
    // tab they are nothing, `none` and empty.
    static Indicator indicator(const std::optional<Url>& address, SecurityState security,
                               const std::vector<URLWarning>& warnings);
    // Embedded credentials and mixed-script hosts change the indicator; the
    // other warnings only show in the popover.
    static bool hasSevereWarning(const std::vector<URLWarning>& warnings);
    // The symbol of the state alone, as the popover's heading shows it.
    static std::string securitySymbol(SecurityState security);

    // ---- Trailing accessories (zoom badge, bookmark star)
    // Only for an addressed tab that is not a results page, while not editing.
    static bool showsAccessories(const std::optional<Url>& address, bool editing);
    // "98 %" for a zoom far enough from 1; nothing without a web view or near 1.
    static std::optional<std::string> zoomBadgeText(std::optional<double> pageZoom);
    // Whether a bookmark (not a folder) stores exactly this address's text.
    static bool isBookmarked(BookmarkStore& bookmarks, const Url& address);

    // ---- Suggestion rows
    static std::string suggestionSymbol(AddressSuggestion::Kind kind);
};

}  // namespace quarn
