#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <string>

namespace quarn {

// A past download as kept in downloads.json. All six keys are required;
// other keys are ignored.
struct DownloadRecord {
    Uuid id;
    std::string filename;
    std::string path;
    std::string sourceHost;
    Date date;
    bool succeeded = false;

    static DownloadRecord fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const DownloadRecord&) const = default;
};

}  // namespace quarn
