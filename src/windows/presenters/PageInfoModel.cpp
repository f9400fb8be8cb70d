/*
 * Ties the page-information panel to one tab and its profile. An address change or a deleted
 * cookie starts a numbered load, whose answer reaches the cookies property through a callback.
 * Permission picks travel the other way, as a tag turned into a decision for the profile's store.
 */
#include "windows/presenters/PageInfoModel.hpp"

#include "app/ProfileContext.hpp"
#include "app/WebsiteDataStore.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "windows/presenters/PageInfoContent.hpp"

namespace quarn {

PageInfoModel::PageInfoModel(std::shared_ptr<BrowserTab> tab) : tab_(std::move(tab)) {
    urlChanged_ = tab_->url.signalChanged().connect([this](const std::optional<Url>&) { loadCookies(); });
    loadCookies();
}

PageInfoModel::~PageInfoModel() { urlChanged_.disconnect(); }

void PageInfoModel::loadCookies() {
    // Numbered before the early return, so that moving to an address without a host also retires a
    // load still under way.
    const uint64_t number = loads_.begin();
    const auto& address = tab_->url();
    if (!address || address->host().empty()) {
        cookies = std::vector<HTTPCookie>{};
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    tab_->profile->cookies(address->host(), [this, alive, number](std::vector<HTTPCookie> found) {
        // The order matters: alive is tested first because loads_ belongs to this model and must
        // not be touched once it is destroyed.
        if (alive.expired() || !loads_.isCurrent(number)) return;
        cookies = std::move(found);
    });
}

void PageInfoModel::deleteCookie(const HTTPCookie& cookie) {
    std::weak_ptr<bool> alive = alive_;
    tab_->profile->dataStore->deleteCookie(cookie, [this, alive] {
        if (!alive.expired()) loadCookies();
    });
}

std::string PageInfoModel::decisionTag(SitePermission permission) const {
    const auto& address = tab_->url();
    if (!address) return PageInfoContent::tag(std::nullopt);
    return PageInfoContent::tag(tab_->profile->permissions->decision(permission, address->host()));
}

void PageInfoModel::setDecisionTag(SitePermission permission, const std::string& tag) {
    const auto& address = tab_->url();
    if (!address || address->host().empty()) return;
    tab_->profile->permissions->setDecision(PageInfoContent::decision(tag), permission, address->host());
    // Raised after the store is written, so that an observer calling decisionTag reads the new
    // decision.
    revision = revision() + 1;
}

}  // namespace quarn
