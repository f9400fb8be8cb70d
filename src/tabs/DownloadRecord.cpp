/*
 * Converts one stored download to and from a JSON object. Both directions spell out the same six
 * keys, so a key renamed or retyped on one side alone leaves saved records unreadable.
 */
#include "tabs/DownloadRecord.hpp"

namespace quarn {

DownloadRecord DownloadRecord::fromJson(const Json& j) {
    // Comes first because the lookups below go by key.
    json::expectObject(j);
    DownloadRecord r;
    r.id = json::required<Uuid>(j, "id");
    r.filename = json::required<std::string>(j, "filename");
    r.path = json::required<std::string>(j, "path");
    r.sourceHost = json::required<std::string>(j, "sourceHost");
    r.date = json::required<Date>(j, "date");
    r.succeeded = json::required<bool>(j, "succeeded");
    return r;
}

Json DownloadRecord::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "filename", filename);
    json::put(j, "path", path);
    json::put(j, "sourceHost", sourceHost);
    json::put(j, "date", date);
    json::put(j, "succeeded", succeeded);
    return j;
}

}  // namespace quarn
