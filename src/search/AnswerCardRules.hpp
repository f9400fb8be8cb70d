#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::AnswerCardRules {

// A folded answer shows at most this many lines.
inline constexpr int collapsedLines = 5;
// Answers of this many user-perceived characters or more offer "More".
inline constexpr size_t moreThreshold = 381;

bool offersMore(std::string_view answerText);

}  // namespace quarn::AnswerCardRules
