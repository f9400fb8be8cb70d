#pragma once

#include "base/Dates.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

class BrowserWindowState;

// What the clear-history sheet of a window does, without its widgets.
// Main thread only.
class ClearHistoryModel {
public:
    // The choices of the sheet's picker.
    enum Range { lastHour = 0, today = 1, lastSevenDays = 2, allHistory = 3 };

    // The first moment the range covers; none for everything (all history and
    // unknown values). "today" starts at midnight in the time zone `zoneID`
    // (an IANA name; unknown names count as UTC).
    static std::optional<Date> rangeStart(int range, Date now, std::string_view zoneID);
    // The time zone of this computer, by its IANA name.
    static std::string currentZoneID();

    // The sheet's explanation under the toggle.
    static std::string explanation(bool alsoSiteData, std::string_view profileName);

    // Removes the window's profile history from the start of the range, has
    // history views reload, starts removing the profile's website data of the
    // same range when asked (without waiting for it), shows the number of
    // entries removed and closes the sheet.
    static void clear(BrowserWindowState& state, int range, bool alsoSiteData, Date now, std::string_view zoneID);
};

}  // namespace quarn
