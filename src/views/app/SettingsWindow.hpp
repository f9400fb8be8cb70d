#pragma once

#include "app/SettingsSection.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <memory>
#include <vector>

namespace quarn {

class AppEnvironment;
class FileLauncher;
class UserDefaults;

// The settings window's content: the sidebar of sections and the detail area,
// which makes the selected section's view anew whenever the environment's
// section changes, whoever changed it.
class SettingsView : public Gtk::Box {
public:
    static constexpr int kSidebarWidth = 240;

    SettingsView(AppEnvironment& environment, std::shared_ptr<FileLauncher> files);
    ~SettingsView() override;

    Gtk::ListBox& sidebar() { return *sidebar_; }
    // The view now shown for the selected section; null where it has none yet.
    Gtk::Widget* sectionView() const { return sectionView_; }

private:
    void selectionChanged(Gtk::ListBoxRow* row);
    void showSection(SettingsSection section);

    AppEnvironment& environment_;
    std::shared_ptr<FileLauncher> files_;
    Gtk::ListBox* sidebar_;
    std::vector<Gtk::ListBoxRow*> rows_;  // in section order
    Gtk::Label* title_;
    Gtk::Box* detail_;
    Gtk::Widget* sectionView_ = nullptr;
    bool selecting_ = false;
    sigc::connection sectionChanges_;
    sigc::connection rowSelection_;
};

// The settings window: one per process, made on first use and hidden (not
// destroyed) when closed. Its size and maximised state are kept in the user
// defaults under kFrameKey.
class SettingsWindow : public Gtk::Window {
public:
    static constexpr int kDefaultWidth = 780;
    static constexpr int kDefaultHeight = 560;
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 480;
    static constexpr const char* kFrameKey = "QuarnBrowserSettings";

    // `files` hands files and folders to the desktop; may be null.
    SettingsWindow(AppEnvironment& environment, std::shared_ptr<FileLauncher> files);

    SettingsView& view() { return *view_; }

private:
    void saveFrame();

    AppEnvironment& environment_;
    SettingsView* view_;
};

}  // namespace quarn
