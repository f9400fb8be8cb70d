/*
 * Fills the advanced section of the settings with groups for diagnostics, user agent, storage and
 * the engine. The switch and the text entry are tied to their settings through the section's
 * binding, while the buttons work directly on files. The log and the data folder both derive from
 * the environment's root, read once when the section is built.
 */
#include "app/AppEnvironment.hpp"
#include "app/FileLauncher.hpp"
#include "base/I18n.hpp"
#include "views/settings/SettingsSectionView.hpp"

#include <filesystem>
#include <system_error>

namespace quarn {

AdvancedSettings::AdvancedSettings(AppEnvironment& environment, std::shared_ptr<FileLauncher> files)
    : SettingsSectionView(environment), files_(std::move(files)) {
    auto& b = binding();
    const auto root = environment.root();
    const auto log = root / "diagnostics.log";

    auto& diagnostics = addGroup(tr("Diagnostics"));
    // The accessor returns a reference to the field, not its value, so one function is enough for
    // the binding to reach the setting. The user agent entry below works the same way.
    b.bindSwitch(diagnostics.addSwitch(tr("Write a local diagnostics log"), "settings-diagnostics"),
                 [](AppSettings& s) -> bool& { return s.diagnosticsEnabled; });
    // Tells users what the log contains, so a change to what gets logged has to be matched here.
    diagnostics.addNote(tr("Off by default. When on, technical events (failed loads, blocked navigations) are "
                           "appended to a file on this computer. Addresses are reduced to the site name; page "
                           "content, cookies and keys are never logged. Nothing is uploaded."));
    auto& buttons = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons.set_valign(Gtk::Align::CENTER);
    auto& show = *Gtk::make_managed<Gtk::Button>(tr("Show Log"));
    show.set_name("settings-show-log");
    auto& remove = *Gtk::make_managed<Gtk::Button>(tr("Delete Log"));
    remove.set_name("settings-delete-log");
    remove.add_css_class("destructive-action");
    buttons.append(show);
    buttons.append(remove);
    // Asked once, when the section is drawn; the file is not watched.
    std::error_code error;
    // This form of exists reports failure through the error code instead of throwing. A path that
    // cannot be examined counts as absent, and both buttons are disabled together.
    buttons.set_sensitive(std::filesystem::exists(log, error));
    diagnostics.addRow(buttons);
    // The path is captured by value because the local ends with the constructor. Without a
    // launcher the click does nothing.
    show.signal_clicked().connect([this, log] {
        if (files_) files_->reveal(log);
    });
    remove.signal_clicked().connect([log] {
        // A writer that finds the file gone makes it anew.
        std::error_code ignored;
        std::filesystem::remove(log, ignored);
    });

    auto& userAgent = addGroup(tr("User agent"));
    b.bindEntry(userAgent.addEntry(tr("Custom user agent"), tr("Leave empty to use the default"),
                                   "settings-custom-user-agent"),
                [](AppSettings& s) -> std::string& { return s.customUserAgent; });
    userAgent.addNote(tr("Only changes the name sent to sites. Pages are still rendered by WebKit; some sites may "
                         "then serve code that does not work."));

    auto& storage = addGroup(tr("Storage"));
    auto& folder = *Gtk::make_managed<Gtk::Button>();
    folder.set_name("settings-data-folder");
    folder.add_css_class("flat");
    folder.add_css_class("link");
    auto& path = *Gtk::make_managed<Gtk::Label>(root.string());
    // Cuts the path at its start, so the last folders stay visible; the tooltip holds the whole
    // path.
    path.set_ellipsize(Pango::EllipsizeMode::START);
    path.set_single_line_mode(true);
    path.set_xalign(1);
    folder.set_child(path);
    folder.set_tooltip_text(root.string());
    folder.set_hexpand(true);
    storage.addLabelledRow(tr("Data folder"), folder);
    // Set after the row is added, so that it prevails over any alignment given there. The button
    // has to fill its space for the path to sit at the trailing edge.
    folder.set_halign(Gtk::Align::FILL);
    folder.signal_clicked().connect([this, root] {
        if (files_) files_->reveal(root);
    });

    auto& engine = addGroup(tr("About the engine"));
    engine.addNote(tr("Quarn Browser renders pages with WebKitGTK, so site compatibility is WebKit's. Browser "
                      "extensions are not supported, and Web Inspector is not available."));
    engine.addValue(tr("Version"), QUARN_VERSION, "settings-version");
}

}  // namespace quarn
