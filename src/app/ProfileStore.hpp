#pragma once

#include "app/JSONFileStore.hpp"
#include "app/Profile.hpp"
#include "app/ProfileList.hpp"

#include <filesystem>

namespace quarn {

// Keeps the profile list in <root>/profiles.json and makes sure it is never
// empty and that its default names one of its profiles. Used on the main thread.
class ProfileStore {
public:
    // Creates `root` when missing, loads the list and repairs it: a missing or
    // damaged file, an empty list or a default that names no profile give a
    // valid list, which is then written. A valid file is not rewritten.
    explicit ProfileStore(std::filesystem::path root);

    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    const std::filesystem::path& root() const { return root_; }
    JSONFileStore<ProfileList>& store() { return store_; }
    const JSONFileStore<ProfileList>& store() const { return store_; }

    // The folder that holds a profile's own data: <root>/<UUID>.
    std::filesystem::path folder(const Uuid& id) const;

    // The profile named by the default id, else the first profile.
    Profile defaultProfile() const;

    // Replaces the stored profile with the same id (all fields) and saves the
    // list; with no such profile the list is saved unchanged.
    void update(const Profile& profile);

    // Removes a profile and its folder. False, with nothing changed, for the
    // default profile or an id that names no profile.
    bool deleteProfile(const Uuid& id);

    // A profile made by the program: a new id, "Personal", colour 0, now.
    static Profile makePersonalProfile();

private:
    std::filesystem::path root_;
    JSONFileStore<ProfileList> store_;
};

}  // namespace quarn
