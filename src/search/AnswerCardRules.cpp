/*
 * Compares an answer's length in graphemes, not bytes, with the threshold: 380 gives false, 381
 * true.
 */
#include "search/AnswerCardRules.hpp"

#include "base/Text.hpp"

namespace quarn::AnswerCardRules {

bool offersMore(std::string_view answerText) { return text::graphemeCount(answerText) >= moreThreshold; }

}  // namespace quarn::AnswerCardRules
