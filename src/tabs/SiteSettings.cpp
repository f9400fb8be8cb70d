/*
 * Converts one site's settings to and from JSON; reading fails without the permissions, while a
 * missing zoom just stays unset.
 */
#include "tabs/SiteSettings.hpp"

namespace quarn {

SiteSettings SiteSettings::fromJson(const Json& j) {
    SiteSettings site;
    site.permissions = json::required<std::map<std::string, PermissionDecision>>(j, "permissions");
    site.pageZoom = json::optional<double>(j, "pageZoom");
    return site;
}

Json SiteSettings::toJson() const {
    Json j = Json::object();
    json::put(j, "permissions", permissions);
    json::put(j, "pageZoom", pageZoom);
    return j;
}

}  // namespace quarn
