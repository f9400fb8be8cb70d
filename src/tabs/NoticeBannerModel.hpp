#pragma once

#include "base/Scheduler.hpp"
#include "design/CancellableDelay.hpp"
#include "tabs/TabNotice.hpp"

#include <sigc++/connection.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

class BrowserTab;

// The banner of a tab's notice: its follow-up action and its lifetime. Each
// notice gets 8 seconds of its own (a replacing notice starts afresh), after
// which it is cleared unless another one has taken its place. When the banner
// leaves the screen (the model is destroyed), the notice it showed is cleared
// at once if it is still set.
class NoticeBannerModel {
public:
    static constexpr Scheduler::Duration expiry = std::chrono::seconds(8);

    NoticeBannerModel(std::shared_ptr<BrowserTab> tab, Scheduler& scheduler);
    ~NoticeBannerModel();

    NoticeBannerModel(const NoticeBannerModel&) = delete;
    NoticeBannerModel& operator=(const NoticeBannerModel&) = delete;

    // The host whose pop-up windows "Always Allow" allows; nothing when the
    // notice offers no action.
    static std::optional<std::string> popupHost(const TabNotice& notice);
    static std::string alwaysAllowLabel();
    static std::string dismissLabel();

    // Whether the current notice offers "Always Allow".
    bool showsAlwaysAllow() const;
    // Allows pop-up windows for the notice's host in the tab's profile, then
    // clears the notice.
    void alwaysAllow();
    void dismiss();
    bool isWaiting() const { return delay_.isWaiting(); }

    // The banner leaves the screen: the model stops following the tab and
    // returns the notice it was timing, which its owner clears (clearIfStill)
    // once it is safe to change the tab; destruction then does nothing more.
    std::optional<Uuid> leave();
    // Clears the tab's notice if it is still the one with `id`.
    static void clearIfStill(BrowserTab& tab, const std::optional<Uuid>& id);

private:
    void begin(const std::optional<TabNotice>& notice);

    std::shared_ptr<BrowserTab> tab_;
    std::optional<Uuid> timed_;  // the notice the running wait is for
    CancellableDelay delay_;
    sigc::connection connection_;
};

}  // namespace quarn
