/*
 * Builds the whole card for one hand-off in the constructor, from top to bottom: the sender, the
 * tab count and age, the first tab titles, a line for the rest, and the two buttons. It reads the
 * stored item and the passed time once, so the relative age does not advance while the banner is
 * shown. The buttons only report to the host's callbacks; the banner does not hide or remove
 * itself.
 */
#include "account/views/HandoffBanner.hpp"

#include "account/views/PortalParts.hpp"
#include "design/components/VeruWidthLimit.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruProminentButton.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "design/components/VeruTextBlock.hpp"
#include "views/window/BorderedButton.hpp"

namespace quarn {

// The argument is moved into item_, so everything below must read item_, not item.
HandoffBanner::HandoffBanner(HandoffItem item, const PortalHost& host, Date now)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), item_(std::move(item)) {
    set_name("handoff-banner");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    column->set_margin(14);

    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* symbol = Gtk::make_managed<VeruSymbolView>(portal::platformSymbol(item_.fromPlatform), VeruText::title3Size);
    symbol->setGradient(Veru::accentGradient());
    symbol->set_valign(Gtk::Align::CENTER);
    top->append(*symbol);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    // Its lines are drawn text rather than labels: a list of banners opens with a
    // screenful of them, and a label's measuring is most of what a banner costs.
    auto line = [](const std::string& text, const VeruText::Font& font, VeruText::Style style) {
        return Gtk::make_managed<VeruTextBlock>(text, font, style, 1);
    };
    titles->append(*line(trFormat("Sent from %s", {item_.fromDeviceName}), {.size = 11, .weight = VeruText::semibold},
                         VeruText::Style::primary));
    // Counts the whole hand-off rather than the rows listed below: five tabs are announced as five
    // though three are shown.
    const std::string count =
        fillFormat(tr("%d tabs"), {formatCount(static_cast<int64_t>(item_.tabs.size()))});
    titles->append(*line(count + " · " + formatRelativeDate(item_.sentAt, now, RelativeDateStyle::full),
                         {.size = VeruText::captionSize}, VeruText::Style::secondary));
    top->append(*titles);
    column->append(*top);

    // With five tabs this makes rows 0 to 2; with two it stops at the end of the list.
    for (size_t i = 0; i < item_.tabs.size() && i < kShownTabs; ++i) {
        const RemoteTab& tab = item_.tabs[i];
        // A tab without a title shows its address instead, so that its row is not blank.
        auto* title = line(tab.title.empty() ? tab.url : tab.title, {.size = VeruText::calloutSize},
                           VeruText::Style::primary);
        title->set_name("handoff-tab");
        column->append(*title);
    }
    // The subtraction is unsigned and this test keeps it from wrapping: five tabs give 5 - 3 = 2
    // more, three give no line.
    if (item_.tabs.size() > kShownTabs) {
        auto* more = line(fillFormat(tr("and %d more"), {formatCount(static_cast<int64_t>(item_.tabs.size() - kShownTabs))}),
                          {.size = VeruText::captionSize}, VeruText::Style::secondary);
        more->set_name("handoff-more");
        column->append(*more);
    }

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // The handler holds copies of the item and the callback, so it does not need the host
    // reference after construction. It passes on the full item, including tabs beyond the three
    // shown; with no callback set, a click does nothing.
    auto* open = Gtk::make_managed<VeruProminentButton>(tr("Open Here"), VeruProminentButton::Size::regular,
                                                        [item = item_, accept = host.accept] {
                                                            if (accept) accept(item);
                                                        });
    open->set_name("handoff-accept");
    buttons->append(*open);
    auto* dismiss = Gtk::make_managed<BorderedButton>(tr("Dismiss"), [item = item_, decline = host.decline] {
        if (decline) decline(item);
    });
    dismiss->set_name("handoff-dismiss");
    buttons->append(*dismiss);
    column->append(*buttons);

    auto& surface = veruSurface(*column, VeruLevel::floating, 18, DynamicColor::fixed(Veru::violet), false, true);
    auto* width = Gtk::make_managed<VeruWidthLimit>(kMaxWidth);
    width->set_halign(Gtk::Align::FILL);
    width->setChild(&surface);
    append(*width);
}

}  // namespace quarn
