#pragma once

#include "tabs/DownloadItem.hpp"
#include "windows/presenters/DownloadRowContent.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>

#include <memory>
#include <vector>

namespace Gtk {
class Label;
class PopoverMenu;
class ProgressBar;
}  // namespace Gtk

namespace quarn {

class DownloadManager;
class VeruIconButton;
class VeruSymbolView;

// One download in the downloads list: its symbol, name, progress bar and
// status line, the buttons of its state, a context menu, and a double click
// that opens the file. It follows its item's properties, so a progress tick
// redraws this row alone, and changes the item only through the manager.
class DownloadRow : public Gtk::Box {
public:
    explicit DownloadRow(DownloadManager& downloads);
    ~DownloadRow() override;

    // The list recycles rows: null leaves the row empty.
    void setItem(std::shared_ptr<DownloadItem> item);
    const std::shared_ptr<DownloadItem>& item() const { return item_; }
    // Reads everything again, the file's existence included.
    void refresh();

    const DownloadRowContent& content() const { return content_; }
    VeruSymbolView& symbolView() { return *symbol_; }
    Gtk::Label& nameLabel() { return *name_; }
    Gtk::Label& statusLabel() { return *status_; }
    Gtk::ProgressBar& progressBar() { return *bar_; }
    const std::vector<VeruIconButton*>& buttons() const { return buttonWidgets_; }
    // Runs a button's or menu entry's operation for the item.
    void perform(DownloadRowContent::Action action);
    // Opens the context menu at (x, y) of the row, its entries read afresh.
    void popupMenu(double x, double y);
    Gtk::PopoverMenu& menu() { return *menu_; }
    Glib::RefPtr<Gio::SimpleActionGroup> menuActions() const { return menuActions_; }

private:
    void refreshProgress();
    void showButtons();
    void rebuildMenu();

    DownloadManager& downloads_;
    std::shared_ptr<DownloadItem> item_;
    DownloadRowContent content_;
    std::vector<sigc::connection> connections_;

    VeruSymbolView* symbol_;
    Gtk::Label* name_;
    Gtk::ProgressBar* bar_;
    Gtk::Label* status_;
    Gtk::Box* buttonBox_;
    std::vector<VeruIconButton*> buttonWidgets_;
    Gtk::PopoverMenu* menu_;
    Glib::RefPtr<Gio::SimpleActionGroup> menuActions_;
};

}  // namespace quarn
