#include "views/window/AddressBar.hpp"

#include "base/I18n.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

namespace quarn {

AddressBar::AddressBar(BrowserWindowState& state, AppEnvironment& environment, AddressBarModel& model)
    : state_(state), environment_(environment), model_(model) {
    add_css_class("quarn-address-bar");
    field_.set_hexpand(true);
    field_.set_placeholder_text(tr("Search or enter address"));
    field_.set_input_purpose(Gtk::InputPurpose::URL);
    append(field_);

    field_.signal_activate().connect([this] {
        state_.openInput(std::string(field_.get_text()), nullptr, false);
        state_.pageFocusRequest = state_.pageFocusRequest() + 1;
    });
    state_.selectedTabID.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &AddressBar::followSelectedTab)));
    followSelectedTab();
}

void AddressBar::followSelectedTab() {
    tabConnection_.disconnect();
    if (auto tab = state_.selectedTab())
        tabConnection_ = tab->url.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &AddressBar::refreshText)));
    refreshText();
}

void AddressBar::refreshText() {
    if (field_.has_focus()) return;
    auto tab = state_.selectedTab();
    const auto url = tab ? tab->url() : std::nullopt;
    field_.set_text(url ? url->absoluteString() : std::string());
}

}  // namespace quarn
