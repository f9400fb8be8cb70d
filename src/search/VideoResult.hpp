#pragma once

#include "base/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

// One video found.
struct VideoResult {
    std::string id;
    std::string url;
    std::string title;
    std::string platform;  // normally a VideoSource's raw text
    std::optional<std::string> channel;
    std::optional<std::string> channelURL;
    std::optional<std::string> thumbnail;
    std::optional<int64_t> durationSeconds;
    std::optional<std::string> publishedDate;
    std::optional<std::string> description;
    std::optional<std::string> embedURL;
    std::string verifiedBy;

    // The VideoSource title when `platform` is exactly one's raw text; otherwise
    // the text with each word capitalised ("some tube" -> "Some Tube").
    std::string platformName() const;
    // "1:15", "1:02:05"; none without a duration above 0.
    std::optional<std::string> durationText() const;

    static VideoResult fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const VideoResult&) const = default;
};

}  // namespace quarn
