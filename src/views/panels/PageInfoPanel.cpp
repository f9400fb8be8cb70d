/*
 * Shows what is known about a tab's page as a vertically scrolling stack of captioned cards:
 * address, connection, site permissions and stored cookies. The whole stack is built afresh on a
 * change instead of being patched. Signals from the tab, the model and the app settings go through
 * scheduleRebuild(), which folds them into one idle rebuild(). User input flows out to the model
 * or, for window commands, to the window state, and the panel redraws only when a signal reports
 * the change. Pointers kept to pickers and buttons hold only until the next rebuild.
 */
#include "views/panels/PageInfoPanel.hpp"

#include "app/AppEnvironment.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "design/Veru.hpp"
#include "design/components/SectionLabel.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/panels/InfoRow.hpp"
#include "views/window/CardView.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/PageInfoContent.hpp"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>
#include <gtkmm/stringlist.h>

namespace quarn {

namespace {

constexpr DynamicColor kGreen{{0.2, 0.7, 0.33}, {0.25, 0.82, 0.4}};

// A label led by a symbol, in one colour.
Gtk::Box& symbolLabel(const std::string& text, const std::string& symbol, const DynamicColor& color,
                      double size, VeruText::Style style = VeruText::Style::primary) {
    // make_managed leaves ownership to the parent a widget is appended to, so the caller must
    // append the returned row.
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<VeruSymbolView>(symbol, size);
    icon->setColor(color);
    // Keeps the symbol beside the first line when the label wraps onto several.
    icon->set_valign(Gtk::Align::START);
    row->append(*icon);
    Gtk::Label& label = VeruText::label(text, {.size = size}, style);
    label.set_wrap(true);
    label.set_xalign(0);
    label.set_hexpand(true);
    row->append(label);
    return *row;
}

// A caption over a card of rows.
Gtk::Box& section(Gtk::Box& stack, const std::string& caption) {
    // Puts the rows box in a card, and the card with its caption in the stack. The innermost box
    // is returned, so callers only append rows to it.
    auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    outer->append(*Gtk::make_managed<SectionLabel>(caption));
    auto* card = Gtk::make_managed<CardView>(CardStyle{.cornerRadius = 10});
    card->set_hexpand(true);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    rows->set_margin(12);
    rows->set_hexpand(true);
    card->setChild(rows);
    outer->append(*card);
    stack.append(*outer);
    return *rows;
}

Gtk::Label& note(const std::string& text) {
    Gtk::Label& label = VeruText::label(text, {.size = VeruText::captionSize}, VeruText::Style::tertiary);
    label.set_wrap(true);
    label.set_xalign(0);
    return label;
}

}  // namespace

// model_ is built from the member tab_, because the parameter has been moved from by then. tab_
// must therefore stay declared before model_.
PageInfoPanel::PageInfoPanel(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, AppEnvironment& environment)
    : Glib::ObjectBase("QuarnPageInfoPanel"),
      tab_(std::move(tab)),
      state_(state),
      environment_(environment),
      model_(tab_) {
    set_name("page-info-panel");
    add_css_class("quarn-page-info-panel");
    // Without horizontal scrolling the content's minimum width becomes the panel's, so long texts
    // below have to wrap or ellipsize.
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_hexpand(true);
    set_vexpand(true);

    // sigc::hide drops the argument each signal carries, since this lambda takes none.
    auto rebuild = [this] { scheduleRebuild(); };
    observations_.push_back(tab_->url.signalChanged().connect(sigc::hide(rebuild)));
    observations_.push_back(tab_->security.signalChanged().connect(sigc::hide(rebuild)));
    observations_.push_back(tab_->warnings.signalChanged().connect(sigc::hide(rebuild)));
    observations_.push_back(tab_->certificate.signalChanged().connect(sigc::hide(rebuild)));
    observations_.push_back(model_.cookies.signalChanged().connect(sigc::hide(rebuild)));
    observations_.push_back(model_.revision.signalChanged().connect(sigc::hide(rebuild)));
    observations_.push_back(environment_.signalSettingsChanged().connect(sigc::hide(rebuild)));
    // The first build runs directly, so the panel has content before any signal arrives. The
    // this-> is needed because the local lambda hides the method of the same name.
    this->rebuild();
}

// The idle callback and the observers capture a bare this, while the shared tab and the
// environment can outlive the panel. Without these disconnects a later signal would call into a
// destroyed object.
PageInfoPanel::~PageInfoPanel() {
    pendingRebuild_.disconnect();
    for (auto& connection : observations_) connection.disconnect();
}

// Null when the last build made no pickers, as with no page loaded or an address without a host.
// The pointer must not be kept across a rebuild.
Gtk::DropDown* PageInfoPanel::picker(SitePermission permission) const {
    auto found = pickers_.find(permission);
    return found == pickers_.end() ? nullptr : found->second;
}

// Merges bursts: if url, security and certificate change in one go, the first signal queues the
// idle callback and the other two return early. Deferring also matters for input made here, since
// rebuilding inside a button's or picker's own handler would destroy the widget that is still
// emitting.
void PageInfoPanel::scheduleRebuild() {
    if (pendingRebuild_.connected()) return;
    pendingRebuild_ = Glib::signal_idle().connect([this] {
        rebuild();
        // Returning false makes the callback run once and ends the connection, so the next signal
        // can queue a new rebuild.
        return false;
    });
}

void PageInfoPanel::rebuild() {
    // These point into the old stack, which set_child() below discards. They are cleared first, so
    // a build that skips the permission or cookie card leaves them empty, not dangling.
    pickers_.clear();
    blocker_ = nullptr;
    deleteButtons_.clear();
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    stack->set_margin(14);
    stack->set_valign(Gtk::Align::START);

    const auto& address = tab_->url();
    if (!address) {
        stack->append(*Gtk::make_managed<StateView>("info.circle", tr("No page loaded"), "", Veru::secondary,
                                                    std::nullopt, nullptr, true));
    } else {
        buildAddress(*stack, *address);
        buildConnection(*stack);
        if (!address->host().empty()) {
            buildPermissions(*stack, *address);
            buildCookies(*stack);
        }
    }
    // Keep the reader's place in a list that is rebuilt under them.
    const double scrolled = get_vadjustment()->get_value();
    set_child(*stack);
    get_vadjustment()->set_value(scrolled);
}

void PageInfoPanel::buildAddress(Gtk::Box& stack, const Url& address) {
    Gtk::Box& rows = section(stack, tr("Address"));
    rows.append(*Gtk::make_managed<InfoRow>(tr("URL"), address.absoluteString()));
    rows.append(*Gtk::make_managed<InfoRow>(tr("Site"), PageInfoContent::siteText(address)));
}

void PageInfoPanel::buildConnection(Gtk::Box& stack) {
    Gtk::Box& rows = section(stack, tr("Connection"));
    const auto look = PageInfoContent::connection(tab_->security());
    // Tints other than green and orange fall through to the primary colour.
    const DynamicColor& color = look.tint == PageInfoContent::Tint::green    ? kGreen
                                : look.tint == PageInfoContent::Tint::orange ? Veru::orange
                                                                             : Veru::primary;
    Gtk::Box& state = symbolLabel(look.text, look.symbol, color, VeruText::bodySize);
    state.set_name("page-info-connection");
    rows.append(state);
    for (URLWarning warning : tab_->warnings())
        rows.append(symbolLabel(message(warning), "exclamationmark.triangle", Veru::secondary, VeruText::calloutSize,
                                VeruText::Style::secondary));
    if (const auto& certificate = tab_->certificate()) {
        rows.append(*Gtk::make_managed<InfoRow>(tr("Certificate issued to"), certificate->subject));
        rows.append(*Gtk::make_managed<InfoRow>(tr("Issued by"), certificate->issuer));
        // The expiry date is optional; its row is left out when absent, whereas an empty subject
        // or issuer still gets a row showing "—".
        if (certificate->expires)
            rows.append(*Gtk::make_managed<InfoRow>(tr("Expires"), formatLongDate(*certificate->expires)));
        rows.append(note(tr("The certificate is validated by the system. Quarn Browser never lets a page bypass a "
                            "failed validation.")));
    }
}

void PageInfoPanel::buildPermissions(Gtk::Box& stack, const Url& address) {
    Gtk::Box& rows = section(stack, tr("Permissions for this site"));
    for (const auto& item : enumCases(SitePermission{})) {
        const SitePermission permission = item.value;
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        Gtk::Box& label = symbolLabel(title(permission), PageInfoContent::symbol(permission), Veru::primary,
                                      VeruText::bodySize);
        label.set_valign(Gtk::Align::CENTER);
        row->append(label);

        const auto choices = PageInfoContent::choices(permission);
        std::vector<Glib::ustring> titles;
        for (const auto& choice : choices) titles.emplace_back(choice.title);
        auto* picker = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(titles));
        picker->set_name(std::string("permission-") + std::string(item.raw));
        picker->set_valign(Gtk::Align::CENTER);
        picker->set_halign(Gtk::Align::END);
        // The caption is a separate widget, so the drop-down needs the permission's title as its
        // own accessible name.
        gtk_accessible_update_property(GTK_ACCESSIBLE(picker->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       title(permission).c_str(), -1);
        // The stored decision is selected before the change handler is connected; in the reverse
        // order, each rebuild would write the value back to the model as if the user had picked
        // it.
        const std::string current = model_.decisionTag(permission);
        for (size_t i = 0; i < choices.size(); ++i)
            if (choices[i].tag == current) picker->set_selected(static_cast<guint>(i));
        // choices is copied into the handler because the local list ends with this loop pass,
        // while the handler lives as long as the picker.
        picker->property_selected().signal_changed().connect([this, picker, permission, choices] {
            const guint index = picker->get_selected();
            // A drop-down with nothing selected reports GTK_INVALID_LIST_POSITION, the largest
            // guint, which this bound also rejects.
            if (index >= choices.size()) return;
            model_.setDecisionTag(permission, choices[index].tag);
        });
        row->append(*picker);
        pickers_[permission] = picker;
        rows.append(*row);
    }

    // The content blocker for the site.
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    Gtk::Box& label = symbolLabel(tr("Content blocker"), "shield.lefthalf.filled", Veru::primary, VeruText::bodySize);
    label.set_valign(Gtk::Align::CENTER);
    row->append(label);
    // Title and enabled state are worked out from the settings at build time. They stay current
    // because a settings change schedules a rebuild.
    const auto look = PageInfoContent::blockerButton(environment_.settings(), address.host());
    blocker_ = Gtk::make_managed<Gtk::Button>(look.title);
    blocker_->set_name("page-info-blocker");
    blocker_->set_sensitive(look.enabled);
    blocker_->set_valign(Gtk::Align::CENTER);
    // The click only issues a window command; the button's own look is left alone until the next
    // rebuild.
    blocker_->signal_clicked().connect([this] { state_.performCommand(CommandID::toggleBlockerForSite); });
    row->append(*blocker_);
    rows.append(*row);

    rows.append(note(tr("JavaScript and pop-up changes apply at the next page load. Location, notifications and "
                        "clipboard access are handled by WebKit and the system and cannot be set per site here.")));
}

void PageInfoPanel::buildCookies(Gtk::Box& stack) {
    const auto& cookies = model_.cookies();
    Gtk::Box& rows = section(stack, PageInfoContent::cookiesCaption(cookies.size()));
    // With no cookies the caption counts 0, this text stands in for the list, and the loop below
    // adds nothing. The clear button is still appended.
    if (cookies.empty()) {
        Gtk::Label& empty = VeruText::label(tr("This site has stored no cookie in this profile."),
                                            {.size = VeruText::calloutSize}, VeruText::Style::secondary);
        empty.set_wrap(true);
        empty.set_name("page-info-no-cookies");
        rows.append(empty);
    }
    for (const HTTPCookie& cookie : cookies) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->add_css_class("quarn-cookie-row");
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        texts->set_hexpand(true);
        Gtk::Label& name = VeruText::label(cookie.name, {.size = 12, .family = VeruText::Family::monospace});
        // A long cookie name is cut with an ellipsis, keeping it to one line within the panel's
        // width.
        name.set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(name);
        Gtk::Label& details =
            VeruText::label(PageInfoContent::cookieDetails(cookie), {.size = 10.5}, VeruText::Style::secondary);
        details.set_wrap(true);
        details.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        // The two-line limit takes effect only together with wrapping and ellipsizing, so these
        // settings belong together.
        details.set_lines(2);
        details.set_ellipsize(Pango::EllipsizeMode::END);
        details.set_xalign(0);
        texts->append(details);
        row->append(*texts);
        // The handler holds its own copy of the cookie, as the loop's reference points into the
        // model's list, which may have changed by the time of the click.
        auto* remove = Gtk::make_managed<VeruIconButton>("trash", PageInfoContent::deleteCookieLabel(cookie), false,
                                                         std::nullopt, 22,
                                                         [this, cookie] { model_.deleteCookie(cookie); });
        remove->set_valign(Gtk::Align::START);
        row->append(*remove);
        // Buttons are stored in cookie order, so deleteButtons_[2] removes the third cookie
        // listed.
        deleteButtons_.push_back(remove);
        rows.append(*row);
    }
    auto* clear = Gtk::make_managed<Gtk::Button>(tr("Clear Data for This Site…"));
    clear->set_name("page-info-clear-site-data");
    clear->add_css_class("destructive-action");
    clear->set_halign(Gtk::Align::START);
    clear->set_margin_top(4);
    // Unlike the single deletions above, which go to the model, this goes through the window's
    // command handling.
    clear->signal_clicked().connect([this] { state_.performCommand(CommandID::clearSiteData); });
    rows.append(*clear);
}

}  // namespace quarn
