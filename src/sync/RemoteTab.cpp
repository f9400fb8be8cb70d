/*
 * Converts a tab to and from a JSON object with the two string keys title and url.
 */
#include "sync/RemoteTab.hpp"

namespace quarn {

RemoteTab RemoteTab::fromJson(const Json& j) {
    RemoteTab tab;
    tab.title = json::required<std::string>(j, "title");
    tab.url = json::required<std::string>(j, "url");
    return tab;
}

Json RemoteTab::toJson() const {
    Json j = Json::object();
    json::put(j, "title", title);
    json::put(j, "url", url);
    return j;
}

}  // namespace quarn
