/*
 * Words the banner for a page's permission request and passes on the user's answer. The texts are
 * derived from the prompt, and answer hands the choice to the prompt's resolve function at most
 * once.
 */
#include "tabs/PermissionBannerModel.hpp"

#include "base/I18n.hpp"
#include "base/Text.hpp"

#include <algorithm>

namespace quarn {

PermissionBannerModel::PermissionBannerModel(PermissionPrompt prompt) : prompt_(std::move(prompt)) {}

std::string PermissionBannerModel::symbol(const PermissionPrompt& prompt) {
    // The camera decides the symbol: a request for camera and microphone together shows the video
    // one.
    const bool camera = std::ranges::find(prompt.permissions, SitePermission::camera) != prompt.permissions.end();
    return camera ? "video.fill" : "mic.fill";
}

std::string PermissionBannerModel::title(const PermissionPrompt& prompt) {
    std::string names;
    const std::string separator = tr(" and ");
    for (size_t i = 0; i < prompt.permissions.size(); ++i) {
        // The separator goes before each name but the first, so a single permission stands alone.
        if (i > 0) names += separator;
        names += text::toLower(quarn::title(prompt.permissions[i]));
    }
    const std::string host = prompt.host.empty() ? tr("This page") : prompt.host;
    return trFormat("%s wants to use your %s", {host, names});
}

std::string PermissionBannerModel::detail() {
    return tr("Nothing is shared until you allow it. You can change this later in Page Information.");
}

std::string PermissionBannerModel::rememberLabel() { return tr("Remember for this site"); }

void PermissionBannerModel::answer(bool allow) {
    if (answered_) return;
    // Set before resolve runs, so a second answer arriving during the call is ignored.
    answered_ = true;
    // Answering removes the banner, and with it this model: call a copy.
    if (auto resolve = prompt_.resolve) resolve(allow, remember);
}

}  // namespace quarn
