/*
 * Reads one web result from JSON and writes it back under the same eight keys. A field added to
 * one direction must be added to the other, or it is lost in a round trip.
 */
#include "search/WebResult.hpp"

namespace quarn {

WebResult WebResult::fromJson(const Json& j) {
    WebResult r;
    r.id = json::required<std::string>(j, "id");
    r.title = json::required<std::string>(j, "title");
    r.url = json::required<std::string>(j, "url");
    r.domain = json::required<std::string>(j, "domain");
    // The icon, the date and the score may be missing; the other five fields are read as required.
    r.favicon = json::optional<std::string>(j, "favicon");
    r.snippet = json::required<std::string>(j, "snippet");
    r.publishedDate = json::optional<std::string>(j, "publishedDate");
    r.score = json::optional<double>(j, "score");
    return r;
}

Json WebResult::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "title", title);
    json::put(j, "url", url);
    json::put(j, "domain", domain);
    json::put(j, "favicon", favicon);
    json::put(j, "snippet", snippet);
    json::put(j, "publishedDate", publishedDate);
    json::put(j, "score", score);
    return j;
}

}  // namespace quarn
