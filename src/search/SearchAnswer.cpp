/*
 * Converts an answer to and from a JSON object; both strings are required when reading, under the
 * same keys that writing uses.
 */
#include "search/SearchAnswer.hpp"

namespace quarn {

SearchAnswer SearchAnswer::fromJson(const Json& j) {
    SearchAnswer answer;
    answer.text = json::required<std::string>(j, "text");
    answer.generatedBy = json::required<std::string>(j, "generatedBy");
    return answer;
}

Json SearchAnswer::toJson() const {
    Json j = Json::object();
    json::put(j, "text", text);
    json::put(j, "generatedBy", generatedBy);
    return j;
}

}  // namespace quarn
