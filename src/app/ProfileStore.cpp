/*
 * Loads the profile list, repairs it during construction and applies changes to it. Each change
 * works on a copy of the cached list and hands the whole list back to store_ to save, so there is
 * no partial update. A profile's own data lives in a folder named by its id, which deleteProfile
 * removes along with the list entry.
 */
#include "app/ProfileStore.hpp"

#include "base/Files.hpp"
#include "base/I18n.hpp"

#include <algorithm>

namespace quarn {

namespace fs = std::filesystem;

namespace {

ProfileList listOfOne(Profile profile) {
    ProfileList list;
    // The id is copied before the profile is moved into the list.
    list.defaultID = profile.id;
    list.profiles.push_back(std::move(profile));
    return list;
}

// Runs before the file store opens: the folder must exist first.
fs::path createdRoot(fs::path root) {
    files::createFolders(root);
    return root;
}

}  // namespace

Profile ProfileStore::makePersonalProfile() {
    return Profile{.name = tr("Personal"), .colorIndex = 0, .symbol = "person.crop.circle"};
}

ProfileStore::ProfileStore(fs::path root)
    : root_(createdRoot(std::move(root))), store_(root_ / "profiles.json", listOfOne(makePersonalProfile())) {
    ProfileList list = store_.cached();
    if (list.profiles.empty()) {
        store_.save(listOfOne(makePersonalProfile()));
        return;
    }
    const bool defaultExists =
        std::ranges::any_of(list.profiles, [&](const Profile& p) { return p.id == list.defaultID; });
    if (defaultExists) {
        std::error_code error;
        // With a valid default, the list is written only when no file is on disk. If the existence
        // check itself fails, nothing is written.
        if (!fs::exists(*store_.url(), error) && !error) store_.save(std::move(list));
        return;
    }
    // The default id matches no profile, so the first in stored order takes over. front() is valid
    // because the empty list returned above.
    list.defaultID = list.profiles.front().id;
    store_.save(std::move(list));
}

fs::path ProfileStore::folder(const Uuid& id) const {
    return root_ / id.toString();
}

Profile ProfileStore::defaultProfile() const {
    ProfileList list = store_.cached();
    for (auto& profile : list.profiles)
        if (profile.id == list.defaultID) return profile;
    // Only a list saved around this store can be empty.
    return list.profiles.empty() ? makePersonalProfile() : list.profiles.front();
}

void ProfileStore::update(const Profile& profile) {
    ProfileList list = store_.cached();
    auto it = std::ranges::find(list.profiles, profile.id, &Profile::id);
    if (it != list.profiles.end()) *it = profile;
    store_.save(std::move(list));
}

bool ProfileStore::deleteProfile(const Uuid& id) {
    ProfileList list = store_.cached();
    if (id == list.defaultID) return false;
    if (std::ranges::find(list.profiles, id, &Profile::id) == list.profiles.end()) return false;
    std::erase_if(list.profiles, [&](const Profile& p) { return p.id == id; });
    // The list is saved before the folder goes, so a folder that cannot be removed leaves only
    // stray files, and the call still returns true.
    store_.save(std::move(list));
    std::error_code ignored;
    fs::remove_all(folder(id), ignored);
    return true;
}

}  // namespace quarn
