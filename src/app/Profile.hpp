#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <chrono>
#include <string>

namespace quarn {

// A separate identity of the browser with its own website data and stores,
// kept in a folder named by its id.
struct Profile {
    Uuid id = Uuid::random();
    std::string name;
    int colorIndex = 0;  // palette index of the views
    std::string symbol = "person.crop.circle";
    Date createdAt = std::chrono::system_clock::now();

    // Every key is required.
    static Profile fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const Profile&) const = default;
};

}  // namespace quarn
