/*
 * Builds the privacy section: switches bound to stored settings, fixed statements about what the
 * browser does not do, and a count of sites with saved permissions beside a button that clears
 * them. The switches work through the section's binding, while the count and the reset go straight
 * to the permission store of the default context. The count is a snapshot taken on construction,
 * after the reset dialog is answered and when the settings change.
 */
#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "views/settings/SettingsSectionView.hpp"

namespace quarn {

PrivacySettings::PrivacySettings(AppEnvironment& environment) : SettingsSectionView(environment) {
    auto& b = binding();

    auto& protection = addGroup(tr("Protection"));
    // The accessor returns a reference to the field, which lets the binding read and write the
    // setting through one function.
    b.bindSwitch(protection.addSwitch(tr("Upgrade known sites to HTTPS"), "settings-upgrade-https"),
                 [](AppSettings& s) -> bool& { return s.upgradeToHTTPS; });
    b.bindSwitch(protection.addSwitch(tr("Block pop-up windows not opened by a click"), "settings-block-popups"),
                 [](AppSettings& s) -> bool& { return s.blockPopups; });
    b.bindSwitch(protection.addSwitch(tr("Warn before following links with misleading addresses"),
                                      "settings-warn-deceptive"),
                 [](AppSettings& s) -> bool& { return s.warnOnDeceptiveURLs; });
    protection.addNote(tr("These checks reduce risk; they cannot detect every fraudulent site. WebKit's own "
                          "fraudulent-site warning also stays on. The HTTPS setting applies to tabs opened "
                          "afterwards."));

    auto& never = addGroup(tr("What Quarn Browser never does"));
    // The browser's own page script runs in every page, so the promise is
    // about scripts of others, not about scripts at all.
    for (const char* text : {"No telemetry, analytics or crash reports are sent.",
                             "No third-party or tracking script is injected into pages.",
                             "TLS certificate errors cannot be bypassed."}) {
        auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row.append(*Gtk::make_managed<VeruSymbolView>("checkmark.shield", 14));
        auto& label = *Gtk::make_managed<Gtk::Label>(tr(text));
        label.set_xalign(0);
        label.set_wrap(true);
        label.set_hexpand(true);
        row.append(label);
        never.addRow(row);
    }

    auto& sites = addGroup(tr("Site permissions"));
    count_ = &sites.addValue(tr("Sites with saved choices"), "0", "settings-site-count");
    reset_ = &sites.addButton(tr("Reset All Site Permissions…"), true, "settings-reset-permissions");
    sites.addNote(tr("Camera and microphone are asked per site. Sites cannot ask for your location, web "
                     "notifications or clipboard reads: Quarn Browser refuses those requests and does not "
                     "pretend otherwise."));
    // Needs count_ and reset_, so it runs only after both controls exist. It replaces the
    // placeholder "0" and sets the button's first state.
    refreshCount();

    reset_->signal_clicked().connect([this] {
        // A click while the question is still open is ignored. The flag is cleared on either
        // answer; clearing it only on confirmation would leave the button dead after a cancel.
        if (confirmReset_) return;
        confirmReset_ = true;
        confirmDestructive(*this, tr("Reset all site permissions?"),
                           tr("Every site will ask again for camera and microphone, and zoom levels return to "
                              "100 %."),
                           tr("Reset"), [this, alive = aliveToken()](bool confirmed) {
                               // The answer can arrive after the section is destroyed, so the
                               // token is checked before any member is touched.
                               if (alive.expired()) return;
                               confirmReset_ = false;
                               if (confirmed) resetSitePermissions();
                               refreshCount();
                           });
    });
    // The count is read whenever the section changes, not watched.
    b.follow([this](const AppSettings&) { refreshCount(); });
}

void PrivacySettings::refreshCount() {
    // cached() copies the map under the store's own lock.
    const auto count = environment().defaultContext()->permissions->store().cached().size();
    count_->set_text(std::to_string(count));
    // With no saved sites there is nothing to reset and the button is greyed out; with 3 the label
    // reads "3" and the button works.
    reset_->set_sensitive(count > 0);
}

void PrivacySettings::resetSitePermissions() {
    environment().defaultContext()->permissions->store().save({});
}

}  // namespace quarn
