/*
 * Builds the card's row of symbol, text and two buttons, and keeps it in step with the tab's
 * notice. With a tab, the constructor makes the model the buttons call and observes the notice, so
 * that a replacement goes through show() into the same widgets. The destructor ends that
 * observation first, then posts the clearing of a notice still set, with no pointer back to the
 * banner.
 */
#include "views/window/NoticeBanner.hpp"

#include "design/CardStyle.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/TabPlatform.hpp"
#include "views/window/BorderedButton.hpp"
#include "views/window/CardView.hpp"

#include <gtkmm/label.h>

namespace quarn {

namespace {

constexpr CardView::Shadow kShadow{0.14, 10, 4};
// The system's orange.
constexpr DynamicColor kOrange{{1, 0.584, 0}, {1, 0.624, 0.039}};
constexpr int kMaximumTextCharacters = 64;

}  // namespace

NoticeBanner::NoticeBanner(TabNotice notice, std::shared_ptr<BrowserTab> tab)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), notice_(std::move(notice)), tab_(tab) {
    add_css_class("quarn-notice-banner");
    set_name("notice-banner");
    set_halign(Gtk::Align::CENTER);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    symbol_ = Gtk::make_managed<VeruSymbolView>(notice_.symbol, VeruText::bodySize);
    symbol_->setColor(kOrange);
    symbol_->set_valign(Gtk::Align::CENTER);
    row->append(*symbol_);

    text_ = &VeruText::label(notice_.text, {.size = VeruText::calloutSize});
    text_->set_wrap(true);
    text_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text_->set_lines(2);
    text_->set_ellipsize(Pango::EllipsizeMode::END);
    text_->set_max_width_chars(kMaximumTextCharacters);
    text_->set_valign(Gtk::Align::CENTER);
    text_->set_name("notice-text");
    row->append(*text_);

    // Both button handlers test model_, which stays null when the banner was made without a tab;
    // the buttons then do nothing.
    alwaysAllow_ = Gtk::make_managed<BorderedButton>(NoticeBannerModel::alwaysAllowLabel(), [this] {
        if (model_) model_->alwaysAllow();
    });
    alwaysAllow_->set_name("notice-always-allow");
    row->append(*alwaysAllow_);

    auto* xmark = Gtk::make_managed<VeruSymbolView>("xmark", VeruText::calloutSize);
    xmark->setColor(Veru::secondary);
    dismiss_ = Gtk::make_managed<Gtk::Button>();
    dismiss_->set_child(*xmark);
    VeruPressStyle{0.85, std::nullopt}.apply(*dismiss_);
    dismiss_->set_valign(Gtk::Align::CENTER);
    dismiss_->set_name("notice-dismiss");
    dismiss_->set_tooltip_text(NoticeBannerModel::dismissLabel());
    gtk_accessible_update_property(GTK_ACCESSIBLE(dismiss_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   NoticeBannerModel::dismissLabel().c_str(), -1);
    dismiss_->signal_clicked().connect([this] {
        if (model_) model_->dismiss();
    });
    row->append(*dismiss_);

    auto* card = Gtk::make_managed<CardView>(CardStyle{CardStyle::noticeBannerRadius}, kShadow);
    card->setPadding(12, 8);
    card->setChild(row);
    append(*card);

    if (tab) {
        model_ = std::make_unique<NoticeBannerModel>(tab, tab->platform().scheduler());
        // A notice that replaces this one is shown in its place.
        noticeConnection_ = tab->notice.observe([this](const std::optional<TabNotice>& current) {
            // When the notice becomes empty the widgets keep their last text, so the card does not
            // go blank while it is still on screen.
            if (current) show(*current);
        });
    }
    // Needed for the first notice too: only show() decides whether the allow button is visible and
    // sets the card's accessible label.
    show(notice_);
}

NoticeBanner::~NoticeBanner() {
    // The observer captures this, so it must be cut before the members it writes to are gone.
    noticeConnection_.disconnect();
    // A notice still set when its banner leaves the screen is cleared on the
    // next turn of the main loop: not while the widgets around the banner are
    // being taken down, since clearing it changes what they show.
    auto tab = tab_.lock();
    if (!model_ || !tab) return;
    // The id is taken now, while the model still exists. The task holds only that id and a weak
    // reference, so it neither keeps the tab alive nor touches the banner, and does nothing if the
    // tab has gone by then.
    tab->platform().scheduler().post([weak = tab_, id = model_->leave()] {
        if (auto tab = weak.lock()) NoticeBannerModel::clearIfStill(*tab, id);
    });
}

Gtk::Button* NoticeBanner::alwaysAllowButton() { return alwaysAllow_->get_visible() ? alwaysAllow_ : nullptr; }

void NoticeBanner::show(const TabNotice& notice) {
    // The constructor passes notice_ itself, so this may assign the member to itself.
    notice_ = notice;
    symbol_->setSymbol(notice.symbol);
    text_->set_text(notice.text);
    alwaysAllow_->set_visible(NoticeBannerModel::popupHost(notice).has_value());
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, notice.text.c_str(), -1);
}

}  // namespace quarn
