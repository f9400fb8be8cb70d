#pragma once

#include "assistant/AIAction.hpp"
#include "assistant/PageContext.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {

// Smallest page text limit, in characters; smaller limits are raised to it.
inline constexpr int64_t kMinPageCharacters = 500;
inline constexpr size_t kMaxTitleCharacters = 300;
inline constexpr size_t kMaxAddressCharacters = 500;

// What is sent for one action on one page, exactly as the user is shown it.
struct AIPreparedRequest {
    std::string system;
    std::string userMessage;
    std::string includedText;  // the page text as placed in the message, without the truncation note
    bool wasTruncated = false;
    int64_t originalLength = 0;  // characters of the trimmed page text before cutting

    bool operator==(const AIPreparedRequest&) const = default;
};

// Builds the request: the page text trimmed, cut to `limit` characters (at
// least 500) and kept between markers named by `boundary`, with the marker
// name rewritten wherever page data holds it, so the page cannot close the
// markers and pose as the user. Characters are user-perceived characters.
AIPreparedRequest prepareRequest(const AIAction& action, const PageContext& page, int64_t limit,
                                 std::string_view language, std::string_view boundary);

// `text` with every occurrence of the marker name, compared without regard to
// case, replaced by its lower-case hyphenated form.
std::string neutralizeMarkerName(std::string_view text);

}  // namespace quarn
