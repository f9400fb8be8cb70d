/*
 * Turns the chosen range into a start moment and clears a profile's history from there, with its
 * website data if asked. That one optional moment steers everything: a value bounds both removals,
 * while none means no lower bound. Midnight is worked out through an ICU calendar in the caller's
 * time zone, and the current time is passed in too, so the same arguments give the same range.
 * After the removal the window state gets a raised history revision, a toast with the count and a
 * closed sheet.
 */
#include "windows/presenters/ClearHistoryModel.hpp"

#include "app/ProfileContext.hpp"
#include "app/WebsiteDataStore.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "library/HistoryStore.hpp"
#include "windows/BrowserWindowState.hpp"

#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace quarn {

namespace {

constexpr std::chrono::seconds kHour{3600};
constexpr std::chrono::seconds kWeek{604800};

// Sets the local clock fields to zero instead of subtracting hours, so days of 23 or 25 hours at a
// clock change still start at the right moment. None when ICU reports an error.
std::optional<Date> startOfDay(Date now, std::string_view zoneID) {
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(zoneID.data(), zoneID.size()))));
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence release(): keeping it in the unique_ptr as
    // well would free it twice.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone.release(), status));
    if (U_FAILURE(status) || !calendar) return std::nullopt;
    calendar->setTime(static_cast<UDate>(millisecondsSince1970(now)), status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double, std::milli>(start)));
}

}  // namespace

// "today" can be the shortest range: at 00:10 it covers ten minutes, while the last hour reaches
// back to 23:10 of the day before.
std::optional<Date> ClearHistoryModel::rangeStart(int range, Date now, std::string_view zoneID) {
    switch (range) {
        case lastHour: return now - kHour;
        case today: {
            // Without a calendar the last day is the nearest safe reading.
            auto start = startOfDay(now, zoneID);
            return start ? *start : now - std::chrono::hours(24);
        }
        case lastSevenDays: return now - kWeek;
        default: return std::nullopt;
    }
}

std::string ClearHistoryModel::currentZoneID() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

std::string ClearHistoryModel::explanation(bool alsoSiteData, std::string_view profileName) {
    if (alsoSiteData)
        return trFormat("You will be signed out of websites in the “%s” profile. This cannot be undone.",
                        {std::string(profileName)});
    return tr("Only the list of visited pages is removed. This cannot be undone.");
}

void ClearHistoryModel::clear(BrowserWindowState& state, int range, bool alsoSiteData, Date now,
                              std::string_view zoneID) {
    // Worked out once, so history and website data are cut at the same moment.
    const auto start = rangeStart(range, now, zoneID);
    const int64_t removed = state.profile->history->clear(start);
    state.historyRevision = state.historyRevision() + 1;
    if (alsoSiteData) {
        // The removal finishes on its own; nothing waits for it or reports it.
        if (start)
            state.profile->dataStore->removeModifiedSince(*start, [] {});
        else
            state.profile->removeAllWebsiteData([] {});
    }
    state.toast = fillFormat(tr("%d history entries removed."), {formatCount(removed)});
    if (state.sheet() != OverlaySheet::none) state.sheet = OverlaySheet::none;
}

}  // namespace quarn
