#pragma once

#include "app/HTTPCookie.hpp"
#include "base/Property.hpp"
#include "base/RequestSequence.hpp"
#include "tabs/SitePermission.hpp"

#include <sigc++/connection.h>

#include <memory>
#include <string>
#include <vector>

namespace quarn {

class BrowserTab;

// The state of the page-information panel of one tab: the site's cookies in
// the tab's profile, and the per-site permission decisions. Made afresh for
// each tab. Main thread only.
//
// Cookie loads are numbered: only the newest load stores its list, so a late
// answer for a page the tab has left never replaces the current site's
// cookies; answers after the model is gone are dropped.
class PageInfoModel {
public:
    // Loads the cookies, and again whenever the tab's address changes.
    explicit PageInfoModel(std::shared_ptr<BrowserTab> tab);
    ~PageInfoModel();

    PageInfoModel(const PageInfoModel&) = delete;
    PageInfoModel& operator=(const PageInfoModel&) = delete;

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }

    // The site's cookies, by name.
    Property<std::vector<HTTPCookie>> cookies;
    // Raised after every permission change made here.
    Property<int> revision{0};

    void loadCookies();
    // Deletes exactly this cookie (name, domain and path), then loads the list again.
    void deleteCookie(const HTTPCookie& cookie);

    // The picker tag of the stored decision for the tab's host.
    std::string decisionTag(SitePermission permission) const;
    // Stores the decision of a picked tag ("default" forgets it).
    void setDecisionTag(SitePermission permission, const std::string& tag);

private:
    std::shared_ptr<BrowserTab> tab_;
    RequestSequence loads_;
    sigc::connection urlChanged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
