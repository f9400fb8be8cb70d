/*
 * Converts tokens to text and back, with the switch in rawValue as the only spelling table: the
 * reverse lookup compares against its results, so both directions agree.
 */
#include "design/MotionToken.hpp"

namespace quarn {

std::string_view rawValue(MotionToken token) {
    switch (token) {
        case MotionToken::instant: return "instant";
        case MotionToken::quick: return "quick";
        case MotionToken::standard: return "standard";
        case MotionToken::expressive: return "expressive";
        case MotionToken::cinematic: return "cinematic";
        case MotionToken::spring: return "spring";
        case MotionToken::interactive: return "interactive";
    }
    return {};
}

std::optional<MotionToken> motionTokenFromRaw(std::string_view text) {
    // Only tokens listed in allMotionTokens can be found.
    for (MotionToken token : allMotionTokens) {
        if (rawValue(token) == text) return token;
    }
    return std::nullopt;
}

}  // namespace quarn
