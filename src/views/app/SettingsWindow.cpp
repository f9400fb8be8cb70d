/*
 * Shows the settings around one observable value, the environment's settingsSection. Selecting a
 * sidebar row writes that value, and its change signal then calls showSection, which selects the
 * matching row, drops the old section view and makes a new one. A change made elsewhere takes the
 * same path, so the sidebar and the detail area stay in step. The selecting_ flag keeps a
 * selection made by code from being taken for a user's choice. The window around this view
 * restores its size from the user defaults before it starts to watch for changes, then writes it
 * back on hide, resize and maximise.
 */
#include "views/app/SettingsWindow.hpp"

#include "app/AppEnvironment.hpp"
#include "app/UserDefaults.hpp"
#include "base/I18n.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "views/settings/SettingsSectionView.hpp"
#include "windows/WindowFrame.hpp"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

namespace quarn {

SettingsView::SettingsView(AppEnvironment& environment, std::shared_ptr<FileLauncher> files)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), environment_(environment), files_(std::move(files)) {
    auto& sidebarScroll = *Gtk::make_managed<Gtk::ScrolledWindow>();
    sidebarScroll.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    sidebarScroll.set_size_request(kSidebarWidth, -1);
    sidebar_ = Gtk::make_managed<Gtk::ListBox>();
    sidebar_->set_name("settings-sidebar");
    sidebar_->set_selection_mode(Gtk::SelectionMode::SINGLE);
    sidebar_->add_css_class("navigation-sidebar");
    for (const auto& entry : enumCases(SettingsSection{})) {
        auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        box.append(*Gtk::make_managed<VeruSymbolView>(std::string(symbol(entry.value)), 15));
        auto& label = *Gtk::make_managed<Gtk::Label>(title(entry.value));
        label.set_xalign(0);
        box.append(label);
        box.set_margin(6);
        auto& row = *Gtk::make_managed<Gtk::ListBoxRow>();
        row.set_name(std::string("settings-section-") + std::string(entry.raw));
        row.set_child(box);
        sidebar_->append(row);
        // A row's place in rows_ is its section: showSection indexes by the enum's value and
        // selectionChanged maps the place back through enumCases, so the values must run from 0 in
        // the order of enumCases.
        rows_.push_back(&row);
    }
    sidebarScroll.set_child(*sidebar_);
    append(sidebarScroll);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));

    detail_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    detail_->set_hexpand(true);
    detail_->set_vexpand(true);
    title_ = &VeruText::label("", {.size = VeruText::title2Size, .weight = VeruText::bold});
    title_->set_name("settings-title");
    title_->set_margin_top(16);
    title_->set_margin_start(20);
    detail_->append(*title_);
    append(*detail_);

    // Both handlers use rows_, title_ and detail_, so they are connected once these are filled.
    // Connecting emits nothing, hence the direct showSection call for the stored section.
    rowSelection_ = sidebar_->signal_row_selected().connect([this](Gtk::ListBoxRow* row) { selectionChanged(row); });
    sectionChanges_ = environment_.settingsSection.signalChanged().connect(
        [this](const SettingsSection& section) { showSection(section); });
    showSection(environment_.settingsSection());
}

SettingsView::~SettingsView() {
    // The sidebar and the environment may outlive this object by a moment; stop following them.
    rowSelection_.disconnect();
    sectionChanges_.disconnect();
}

void SettingsView::selectionChanged(Gtk::ListBoxRow* row) {
    // select_row in showSection emits this signal before it returns; that only repeats the stored
    // section.
    if (selecting_) return;
    // When the window goes, the sidebar is taken off it first and then drops its rows, which clears the selection;
    // that is no choice of the user's, and the rows it would reselect are going too.
    if (!row && !sidebar_->get_root()) return;
    auto section = SettingsSection::general;  // a cleared selection falls back to General
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == row) section = enumCases(SettingsSection{})[i].value;
    if (section != environment_.settingsSection()) {
        // The assignment alone is enough: the change signal brings showSection, and calling it
        // here too would build the view twice.
        environment_.settingsSection = section;
    } else if (!row) {
        // The stored section did not change, but its row must show as selected again.
        showSection(section);
    }
}

// There is no early return for the section already on show: its view is made anew as well.
void SettingsView::showSection(SettingsSection section) {
    auto* row = rows_[static_cast<size_t>(section)];
    if (sidebar_->get_selected_row() != row) {
        selecting_ = true;
        sidebar_->select_row(*row);
        selecting_ = false;
    }
    if (sectionView_) {
        detail_->remove(*sectionView_);
        sectionView_ = nullptr;
    }
    title_->set_text(title(section));
    sectionView_ = makeSettingsSectionView(section, environment_, files_);
    // A section without a view yet shows its title alone.
    if (sectionView_) detail_->append(*sectionView_);
}

SettingsWindow::SettingsWindow(AppEnvironment& environment, std::shared_ptr<FileLauncher> files)
    : environment_(environment) {
    set_title(tr("Settings"));
    set_default_size(kDefaultWidth, kDefaultHeight);
    set_size_request(kMinimumWidth, kMinimumHeight);
    set_hide_on_close(true);
    add_css_class("quarn-settings-window");
    if (auto* defaults = environment_.userDefaults) {
        if (auto text = defaults->stringValue(kFrameKey))
            if (auto frame = WindowFrame::parse(*text)) {
                // A stored size below the minimum is raised, each side by itself: 600 by 500
                // becomes 720 by 500. Text that is absent or does not parse leaves the default of
                // 780 by 560.
                set_default_size(std::max(frame->width, kMinimumWidth), std::max(frame->height, kMinimumHeight));
                if (frame->maximized) maximize();
            }
    }
    view_ = Gtk::make_managed<SettingsView>(environment_, std::move(files));
    set_child(*view_);
    // The frame is kept when the window is hidden and when its size settles.
    signal_hide().connect([this] { saveFrame(); });
    // Connected after the restore above, so restoring a frame does not write it back.
    property_default_width().signal_changed().connect([this] { saveFrame(); });
    property_default_height().signal_changed().connect([this] { saveFrame(); });
    property_maximized().signal_changed().connect([this] { saveFrame(); });
}

// GTK keeps the default size in step with the unmaximised window, so what is stored beside the
// maximised flag is the size to return to.
void SettingsWindow::saveFrame() {
    auto* defaults = environment_.userDefaults;
    if (!defaults) return;
    int width = 0;
    int height = 0;
    get_default_size(width, height);
    if (width <= 0 || height <= 0) return;
    const auto text = WindowFrame{width, height, is_maximized()}.text();
    // Several signals can report one change; the comparison saves writing the same text again.
    if (defaults->stringValue(kFrameKey) != text) defaults->setString(kFrameKey, text);
}

}  // namespace quarn
