#pragma once

#include "app/Profile.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <vector>

namespace quarn {

// The whole content of profiles.json: the profiles in stored order and the
// id of the default one.
struct ProfileList {
    std::vector<Profile> profiles;
    Uuid defaultID;

    // Both keys are required.
    static ProfileList fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const ProfileList&) const = default;
};

}  // namespace quarn
