/*
 * Shows a crashed tab's message with a reload button and swaps the message when the crash count
 * crosses a threshold. The tab's count signal drives update(), which replaces the inner StateView,
 * and the button leads back to the tab through reload(). The tab is held weakly, so the view does
 * not keep it alive.
 */
#include "views/startpage/CrashPageView.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/StateView.hpp"
#include "tabs/BrowserTab.hpp"

namespace quarn {

namespace {
const DynamicColor kOrange = DynamicColor::fixed(Veru::palette[4]);
}

CrashPageView::CrashPageView(std::shared_ptr<BrowserTab> tab)
    : Glib::ObjectBase("QuarnCrashPageView"), tab_(tab) {
    add_css_class("quarn-crash-page");
    add_css_class("veru-bg-background");
    set_hexpand(true);
    set_vexpand(true);
    countConnection_ = tab->crashCount.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &CrashPageView::update)));
    update();
}

CrashPageView::~CrashPageView() { countConnection_.disconnect(); }

std::string CrashPageView::message(int crashCount) {
    if (crashCount >= crashCountForLongMessage)
        return tr("The page has crashed several times. It may use more memory than available, or contain a fault. "
                  "Other tabs are not affected.");
    return tr("The web content process for this tab quit unexpectedly. Other tabs are not affected.");
}

// Rebuilds only when the choice of message changes: with the threshold at 3, going from 1 to 2
// crashes keeps the view, and 2 to 3 replaces it. The check of state_ lets the first call through.
void CrashPageView::update() {
    auto tab = tab_.lock();
    if (!tab) return;
    const bool longMessage = tab->crashCount() >= crashCountForLongMessage;
    if (state_ && longMessage == long_) return;
    long_ = longMessage;
    state_ = Gtk::make_managed<StateView>("bolt.trianglebadge.exclamationmark", tr("This page stopped responding"),
                                          message(tab->crashCount()), kOrange, tr("Reload Page"),
                                          [this] { reload(); });
    setChild(state_);
}

void CrashPageView::reload() {
    if (auto tab = tab_.lock()) tab->reload(false);
}

}  // namespace quarn
