#pragma once

#include "app/UserDefaults.hpp"
#include "base/Url.hpp"
#include "design/ReaderTheme.hpp"
#include "design/ReaderTypography.hpp"
#include "design/components/VeruBin.hpp"
#include "tabs/ReaderArticle.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <optional>
#include <vector>

namespace quarn {

class VeruIconButton;

// An extracted article in a typeset reading column: a toolbar (site, reading time,
// theme menu, text size buttons, optional close button), the title, the byline and
// the blocks, on the background of the reader theme. Text size and theme are the
// user's preferences in the user defaults ("readerFontSize", "readerTheme"), shared
// live by every reader view. While the column scrolls it measures reading progress,
// shown as a thin trail across the top when asked.
class VeruReaderView : public VeruBin {
public:
    // `defaults` must outlive the view.
    VeruReaderView(ReaderArticle article, std::optional<Url> url, bool showsTrail, std::function<void()> onClose,
                   UserDefaults& defaults);
    ~VeruReaderView() override;

    // Shows or hides the progress trail in place: the column, its scroll
    // position and the measured progress stay.
    void setShowsTrail(bool shows);
    bool showsTrail() const { return trail_ != nullptr; }

    double progress() const { return progress_; }
    double fontSize() const { return fontSize_; }
    ReaderTheme theme() const { return theme_; }
    Gtk::ScrolledWindow& scroller() { return *scroller_; }
    Gtk::Label& titleLabel() { return *title_; }
    Gtk::Label* bylineLabel() { return byline_; }
    Gtk::MenuButton& themeMenu() { return *themeMenu_; }
    VeruIconButton& smallerButton() { return *smaller_; }
    VeruIconButton& largerButton() { return *larger_; }
    VeruIconButton* closeButton() { return close_; }
    // The toolbar's host text and reading-time text.
    const Gtk::Label& hostLabel() const { return *host_; }
    const Gtk::Label& readingTimeLabel() const { return *readingTime_; }
    // The widgets of the blocks, in article order.
    const std::vector<Gtk::Widget*>& blockWidgets() const { return blockWidgets_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    class Trail;
    class Column;
    struct Text {
        Gtk::Label* label;
        Gtk::Widget* spaced;  // the widget that carries the block's spacing
        std::string kind;
    };

    Gtk::Widget& buildToolbar(const std::optional<Url>& url, std::function<void()> onClose);
    void buildArticle();
    void applyTypography();
    void applyTheme();
    void measureProgress();

    ReaderArticle article_;
    UserDefaults& defaults_;
    double fontSize_;
    ReaderTheme theme_ = ReaderTheme::automatic;
    double progress_ = 0;
    Gtk::Box* outer_ = nullptr;
    Trail* trail_ = nullptr;
    Gtk::ScrolledWindow* scroller_;
    Column* column_;
    Gtk::Box* content_;
    Gtk::Label* host_;
    Gtk::Label* readingTime_;
    Gtk::MenuButton* themeMenu_;
    VeruIconButton* smaller_;
    VeruIconButton* larger_;
    VeruIconButton* close_ = nullptr;
    Gtk::Label* title_;
    Gtk::Label* byline_ = nullptr;
    std::vector<Text> texts_;
    std::vector<Gtk::Widget*> blockWidgets_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::SimpleAction> themeAction_;
    sigc::connection fontConnection_;
    sigc::connection themeConnection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
