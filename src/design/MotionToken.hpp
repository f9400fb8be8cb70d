#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quarn {

// The name of an animation; MotionPolicy::resolve turns it into a timing.
enum class MotionToken { instant, quick, standard, expressive, cinematic, spring, interactive };

inline constexpr std::array<MotionToken, 7> allMotionTokens{
    MotionToken::instant,    MotionToken::quick,  MotionToken::standard,   MotionToken::expressive,
    MotionToken::cinematic,  MotionToken::spring, MotionToken::interactive,
};

// The raw text: the case name ("instant", …).
std::string_view rawValue(MotionToken token);
// The token whose raw text is exactly `text` (case-sensitive); nothing otherwise.
std::optional<MotionToken> motionTokenFromRaw(std::string_view text);

}  // namespace quarn
