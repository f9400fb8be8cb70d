/*
 * Keeps a toolbar button, and a popover made on demand, in step with the privacy state of the
 * window's selected tab. Changes of tab, address, settings or rule count end in refresh(), which
 * makes one content value and copies it into the button and, once built, the popover. Opening and
 * closing run through the model's `showing`: a click toggles it, its signal pops the popover up or
 * down, and a popover that closes by itself writes back to it. The popover's widget pointers are
 * null until buildPopover() has run.
 */
#include "views/window/BlockerButton.hpp"

#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/ContentBlockerService.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/ToolbarItems.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

namespace quarn {

namespace {

constexpr int kPopoverWidth = 330;
constexpr int kPopoverPadding = 16;
constexpr int kPopoverSpacing = 10;

// The popover's own padding is zero because the stack inside brings a margin of kPopoverPadding;
// otherwise the two would add up.
constexpr const char* kStyle = R"(
popover.quarn-privacy-popover > contents { padding: 0; }
.quarn-privacy-popover button.quarn-site-switch { padding: 4px 12px; min-height: 0; border-radius: 7px; }
.quarn-privacy-popover button.quarn-link-button { padding: 0; margin: 0; min-height: 0; background: none;
  border: none; box-shadow: none; }
)";

}  // namespace

BlockerButton::BlockerButton(BrowserWindowState& state, AppEnvironment& environment)
    : state_(state), environment_(environment), popoverModel_(state) {
    installViewStyle("BlockerButton", kStyle);
    add_css_class("quarn-blocker-button");
    // The click only toggles the model; the `showing` handler below does the opening and closing.
    button_ = Gtk::make_managed<VeruIconButton>("shield.lefthalf.filled", PrivacyPopover::buttonLabel(), false,
                                                std::nullopt, ToolbarItems::fixedButtonSize,
                                                [this] { popoverModel_.toggle(); });
    append(*button_);

    // The popover and the model's `showing` follow each other.
    popoverModel_.showing.signalChanged().connect([this](bool showing) {
        // popdown() makes the popover emit closed, whose handler writes `showing` again. The flag
        // lets the side that started a change finish without the other answering it.
        if (syncingPopover_) return;
        syncingPopover_ = true;
        if (showing) {
            // Brings the texts up to date before they are seen. On the first opening there is no
            // popover yet, so this makes only the button's content, and popover() then builds the
            // full one.
            refresh();
            popover().popup();
        } else if (popover_) {
            popover_->popdown();
        }
        syncingPopover_ = false;
    });
    state_.selectedTabID.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &BlockerButton::followSelectedTab)));
    state_.tabs.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &BlockerButton::followSelectedTab)));
    environment_.signalSettingsChanged().connect(sigc::hide(sigc::mem_fun(*this, &BlockerButton::refresh)));
    environment_.blocker().ruleCount.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &BlockerButton::refresh)));
    // The signals report later changes only, so the tab already selected is picked up here.
    followSelectedTab();
}

// Built when first needed: most windows never open it.
void BlockerButton::buildPopover() {
    // A set popover_ tells refresh() that the labels exist too, so nothing in this method may lead
    // to refresh() before they are made.
    popover_ = Gtk::make_managed<Gtk::Popover>();
    popover_->add_css_class("quarn-privacy-popover");
    popover_->set_position(Gtk::PositionType::BOTTOM);
    popover_->set_autohide(true);
    popover_->set_parent(*this);

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kPopoverSpacing);
    stack->set_margin(kPopoverPadding);
    // The size request leaves out the margin, so the stack takes at least 330 + 2 * 16 = 362
    // pixels across.
    stack->set_size_request(kPopoverWidth, -1);

    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* shield = Gtk::make_managed<VeruSymbolView>("shield.lefthalf.filled", VeruText::headlineSize);
    shield->set_name("privacy-symbol");
    heading->append(*shield);
    title_ = &VeruText::label("", {VeruText::headlineSize, VeruText::semibold});
    title_->set_wrap(true);
    // refreshPopover() finds the shield as the sibling just before this label, so nothing may go
    // between the two.
    heading->append(*title_);
    stack->append(*heading);

    explanation_ = &VeruText::label("", {VeruText::calloutSize}, VeruText::Style::secondary);
    explanation_->set_wrap(true);
    explanation_->set_max_width_chars(1);  // wrap at the popover's width, not the text's
    explanation_->set_hexpand(true);
    stack->append(*explanation_);

    siteSwitch_ = Gtk::make_managed<Gtk::Button>();
    siteSwitch_->add_css_class("quarn-site-switch");
    siteSwitch_->set_halign(Gtk::Align::START);
    siteSwitch_->signal_clicked().connect([this] { popoverModel_.chooseSiteSwitch(); });
    stack->append(*siteSwitch_);

    settingsNote_ = &VeruText::label("", {VeruText::calloutSize});
    settingsNote_->set_wrap(true);
    stack->append(*settingsNote_);

    pageInformation_ = Gtk::make_managed<Gtk::Button>();
    pageInformation_->add_css_class("quarn-link-button");
    pageInformation_->add_css_class("veru-fg-link");
    pageInformation_->set_halign(Gtk::Align::START);
    pageInformation_->set_label(PrivacyPopover::pageInformationTitle());
    pageInformation_->signal_clicked().connect([this] { popoverModel_.choosePageInformation(); });
    stack->append(*pageInformation_);
    popover_->set_child(*stack);

    // Autohide closes the popover on an outside click or Escape without asking the model, which
    // would otherwise still count as showing.
    popover_->signal_closed().connect([this] {
        if (syncingPopover_) return;
        syncingPopover_ = true;
        popoverModel_.showing = false;
        syncingPopover_ = false;
    });

    if (auto tab = state_.selectedTab())  // without a popover its texts were not made
        content_ = PrivacyPopoverContent::make(*tab, environment_.settings(), environment_.blocker().ruleCount());
    refreshPopover();
}

Gtk::Popover& BlockerButton::popover() {
    if (!popover_) buildPopover();
    return *popover_;
}

Gtk::Button& BlockerButton::siteSwitch() {
    // Called for its side effect: it builds the popover if need be, so siteSwitch_ is set below.
    popover();
    return *siteSwitch_;
}

Gtk::Button& BlockerButton::pageInformation() {
    popover();
    return *pageInformation_;
}

BlockerButton::~BlockerButton() {
    // The tab can outlive this button, so its address signal is cut off here.
    tabConnection_.disconnect();
}

void BlockerButton::followSelectedTab() {
    // The tab followed before may still be open, and its address changes no longer matter here.
    tabConnection_.disconnect();
    if (auto tab = state_.selectedTab())
        tabConnection_ = tab->url.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &BlockerButton::refresh)));
    refresh();
}

// May run before the popover exists. Without a tab, content_ and the button keep what they last
// had.
void BlockerButton::refresh() {
    auto tab = state_.selectedTab();
    if (!tab) return;  // the toolbar shows no privacy button without a tab
    // The popover's texts (a localized count among them) wait until it is built.
    content_ = popover_ ? PrivacyPopoverContent::make(*tab, environment_.settings(), environment_.blocker().ruleCount())
                        : PrivacyPopoverContent::makeForButton(*tab, environment_.settings());
    button_->setSymbol(content_.symbol);
    button_->setActive(content_.isProtected);
    // A private window tints what is active in violet.
    button_->setTint(content_.isProtected && state_.profile->isPrivate ? std::optional<DynamicColor>(DynamicColor{Veru::violet, Veru::violet})
                                                                   : std::nullopt);
    if (popover_) refreshPopover();
}

// Needs a built popover, since the labels are used without a null check.
void BlockerButton::refreshPopover() {
    if (auto* shield = dynamic_cast<VeruSymbolView*>(title_->get_prev_sibling())) shield->setSymbol(content_.symbol);
    title_->set_text(content_.title);
    explanation_->set_text(content_.explanation);
    // An absent title hides the switch, and the empty label only replaces the old one. The note
    // below works the same way.
    siteSwitch_->set_visible(content_.siteSwitchTitle.has_value());
    siteSwitch_->set_label(content_.siteSwitchTitle.value_or(""));
    settingsNote_->set_visible(content_.settingsNote.has_value());
    settingsNote_->set_text(content_.settingsNote.value_or(""));
    pageInformation_->set_sensitive(popoverModel_.pageInformationAvailable());
}

}  // namespace quarn
