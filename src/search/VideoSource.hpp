#pragma once

#include "base/Json.hpp"

#include <span>
#include <string>

namespace quarn {

// One video platform that video results can be limited to.
enum class VideoSource { youtube, vimeo, dailymotion };

inline constexpr EnumCase<VideoSource> kVideoSourceCases[] = {
    {VideoSource::youtube, "youtube"}, {VideoSource::vimeo, "vimeo"}, {VideoSource::dailymotion, "dailymotion"}};
constexpr std::span<const EnumCase<VideoSource>> enumCases(VideoSource) {
    return kVideoSourceCases;
}

// The platform's own name ("YouTube"); never translated.
std::string title(VideoSource source);

}  // namespace quarn
