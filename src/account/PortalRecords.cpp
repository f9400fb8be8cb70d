#include "account/PortalRecords.hpp"

#include "app/SQLiteDatabase.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncedLibrary.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace quarn {

namespace {

const std::string kHandoffCollection = "handoff";
const std::string kTabsCollection = "tabs";
const std::string kClosedCollection = "closed";

constexpr const char* kTombstone =
    "UPDATE records SET deleted = 1, json = '', modified_at = ?, dirty = 1 WHERE collection = ? AND key = ? AND "
    "deleted = 0";
constexpr const char* kDropUnsent =
    "DELETE FROM records WHERE collection = ? AND key = ? AND deleted = 1 AND server_seq = 0 AND remote_id IS NULL";

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A failed statement is left for the next sync; the others still run.
bool runIgnoringFailure(SQLiteDatabase& db, const char* sql, const std::vector<SQLValue>& values = {}) {
    try {
        db.execute(sql, values);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void expireHandoffs(Date now, SyncedLibrary& library) {
    SQLiteDatabase& db = library.mirror().db();
    std::vector<std::string> expired;
    for (const HandoffItem& item : library.handoffItems())
        if (now - item.sentAt > kHandoffLifetime) expired.push_back(item.id);
    if (expired.empty()) return;
    // One commit for them all rather than one per statement; no other thread
    // puts statements into it meanwhile. A commit that fails leaves them all
    // for the next sync.
    std::lock_guard guard(db.lock());
    const bool batched = runIgnoringFailure(db, "SAVEPOINT expire_handoffs");
    for (const std::string& id : expired) {
        runIgnoringFailure(db, kTombstone, {secondsNow(), kHandoffCollection, id});
        runIgnoringFailure(db, kDropUnsent, {kHandoffCollection, id});
    }
    if (batched && !runIgnoringFailure(db, "RELEASE expire_handoffs")) {
        runIgnoringFailure(db, "ROLLBACK TO expire_handoffs");
        runIgnoringFailure(db, "RELEASE expire_handoffs");
    }
}

std::vector<HandoffItem> incomingHandoffs(const std::optional<std::string>& deviceID, Date now,
                                          const SyncedLibrary& library) {
    auto items = library.handoffItems();
    std::erase_if(items, [&](const HandoffItem& item) {
        if (deviceID) {
            if (item.fromDeviceID == *deviceID) return true;
            if (item.toDeviceID && *item.toDeviceID != *deviceID) return true;
        } else if (item.toDeviceID) {
            return true;
        }
        return now - item.sentAt > kHandoffLifetime;
    });
    std::stable_sort(items.begin(), items.end(),
                     [](const HandoffItem& a, const HandoffItem& b) { return a.sentAt > b.sentAt; });
    return items;
}

std::vector<PortalDevice> buildPortalDevices(const std::optional<std::string>& excludedDeviceID,
                                             const SyncedLibrary& library) {
    // The devices share the tab lists of the records the library decoded: reading
    // them copies no tabs, and a later change of the mirror decodes new records.
    const auto open = library.sharedDeviceTabs(excludedDeviceID, kTabsCollection);
    const auto closed = library.sharedDeviceTabs(excludedDeviceID, kClosedCollection);
    auto tabsOf = [](const std::shared_ptr<const DeviceTabs>& record) {
        return RemoteTabList(std::shared_ptr<const std::vector<RemoteTab>>(record, &record->tabs));
    };
    // Should two closed records name the same device, the newest one is used.
    std::unordered_map<std::string, const std::shared_ptr<const DeviceTabs>*> closedByDevice;
    for (const auto& record : closed) closedByDevice.try_emplace(record->deviceID, &record);

    std::vector<PortalDevice> devices;
    devices.reserve(open.size() + closed.size());
    std::unordered_map<std::string, bool> listed;
    for (const auto& record : open) {
        if (!listed.try_emplace(record->deviceID, true).second) continue;
        PortalDevice device{record->deviceID, record->deviceName, record->platform, tabsOf(record), {},
                            record->updatedAt};
        if (auto found = closedByDevice.find(record->deviceID); found != closedByDevice.end())
            device.closed = tabsOf(*found->second);
        devices.push_back(std::move(device));
    }
    // A device listed above has had its closed record used: its records are passed over here.
    for (const auto& record : closed) {
        if (!listed.try_emplace(record->deviceID, true).second) continue;
        devices.push_back({record->deviceID, record->deviceName, record->platform, {}, tabsOf(record),
                           record->updatedAt});
    }
    std::stable_sort(devices.begin(), devices.end(),
                     [](const PortalDevice& a, const PortalDevice& b) { return a.updatedAt > b.updatedAt; });
    return devices;
}

}  // namespace quarn
