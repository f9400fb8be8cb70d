/*
 * Chooses the content of a status line once, while the widget is built, from the host's state and
 * the given time. The widget does not follow later changes, so a new state needs a new line.
 */
#include "account/views/SyncStatusLine.hpp"

#include "account/views/PortalParts.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "design/components/VeruProgressIndicator.hpp"
#include "design/components/VeruText.hpp"

namespace quarn {

namespace {
constexpr Rgba kGreen{0.204, 0.78, 0.349, 0.85};
}

SyncStatusLine::SyncStatusLine(const PortalHost& host, Date now) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 5) {
    set_name("sync-status");
    // A run in progress wins over the other cases, even when an earlier synchronisation is known.
    if (host.isSyncing) {
        auto* ring = Gtk::make_managed<VeruProgressIndicator>(std::nullopt, VeruProgressIndicator::Style::ring, 1.5);
        ring->set_size_request(10, 10);
        ring->set_valign(Gtk::Align::CENTER);
        append(*ring);
        text_ = tr("Synchronizing…");
    } else if (!host.lastSync || !host.isSignedIn) {
        // Signed out, this text is used even if lastSync still has a date.
        text_ = host.syncDescription;
    } else {
        append(*Gtk::make_managed<portal::Dot>(DynamicColor::fixed(kGreen), 6));
        text_ = trFormat("Synchronized %s", {formatRelativeDate(*host.lastSync, now, RelativeDateStyle::full)});
    }
    append(VeruText::label(text_, {.size = VeruText::captionSize}, VeruText::Style::secondary));
    // Read as one element.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text_.c_str(), -1);
}

}  // namespace quarn
