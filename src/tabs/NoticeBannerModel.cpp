/*
 * Gives the tab's notice a limited life and carries out its action. The notice property on the tab
 * is the shared state: begin follows its changes and restarts the wait, and clearing goes through
 * that same property. Notices are told apart by id, so a late expiry leaves a newer notice alone.
 */
#include "tabs/NoticeBannerModel.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SitePermissionStore.hpp"

#include <utility>

namespace quarn {

NoticeBannerModel::NoticeBannerModel(std::shared_ptr<BrowserTab> tab, Scheduler& scheduler)
    : tab_(std::move(tab)), delay_(scheduler, CancellableDelay::OnCancel::neverRuns) {
    connection_ = tab_->notice.observe([this](const std::optional<TabNotice>& notice) { begin(notice); });
    // Picks up a notice that was set before the banner existed.
    begin(tab_->notice());
}

NoticeBannerModel::~NoticeBannerModel() { clearIfStill(*tab_, leave()); }

std::optional<Uuid> NoticeBannerModel::leave() {
    // Disconnecting comes first, so clearing the notice afterwards cannot start a new wait on this
    // model.
    connection_.disconnect();
    delay_.cancel();
    // Emptying timed_ makes a second call return nothing, which is why destruction after leave
    // clears nothing.
    return std::exchange(timed_, std::nullopt);
}

std::optional<std::string> NoticeBannerModel::popupHost(const TabNotice& notice) {
    if (const auto* popups = std::get_if<TabNotice::AllowPopups>(&notice.action)) return popups->host;
    return std::nullopt;
}

std::string NoticeBannerModel::alwaysAllowLabel() { return tr("Always Allow"); }

std::string NoticeBannerModel::dismissLabel() { return tr("Dismiss"); }

bool NoticeBannerModel::showsAlwaysAllow() const {
    return tab_->notice() && popupHost(*tab_->notice()).has_value();
}

void NoticeBannerModel::alwaysAllow() {
    if (!tab_->notice()) return;
    // Held as a copy, since the notice is reset below.
    auto host = popupHost(*tab_->notice());
    if (!host) return;
    tab_->profile->permissions->setDecision(PermissionDecision::allow, SitePermission::popups, *host);
    tab_->notice = std::nullopt;
}

void NoticeBannerModel::dismiss() { tab_->notice = std::nullopt; }

void NoticeBannerModel::begin(const std::optional<TabNotice>& notice) {
    std::optional<Uuid> id;
    if (notice) id = notice->id;
    if (id == timed_ && delay_.isWaiting()) return;  // the same notice keeps its time
    // A replaced notice's wait ends here; its check would find another notice.
    delay_.cancel();
    timed_ = id;
    if (!id) return;
    delay_.start(expiry, [this, id] { clearIfStill(*tab_, id); });
}

void NoticeBannerModel::clearIfStill(BrowserTab& tab, const std::optional<Uuid>& id) {
    if (id && tab.notice() && tab.notice()->id == *id) tab.notice = std::nullopt;
}

}  // namespace quarn
