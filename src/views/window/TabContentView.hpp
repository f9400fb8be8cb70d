#pragma once

#include "base/Uuid.hpp"
#include "tabs/PageError.hpp"
#include "tabs/TabNotice.hpp"

#include <gtkmm/box.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/overlay.h>
#include <sigc++/connection.h>

#include <memory>
#include <optional>

namespace quarn {

class AppEnvironment;
class BrowserTab;
class BrowserWindowState;
class PeekLayer;
struct ReaderArticle;
class SearchResultsView;
class TransitionSlot;
class WebViewHost;

// Everything that fills the content area for one tab: the start page of a
// blank tab, else its web view with the internal pages over it (results
// page, reader, load error, crash), the peek layer over them, and the
// tab's banners floating at the top. The web view stays mounted while a page covers it: covering only
// makes it transparent. Addresses dropped onto the area open here or in a
// new tab.
class TabContentView : public Gtk::Overlay {
public:
    TabContentView(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, AppEnvironment& environment);
    ~TabContentView() override;

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }

    // The layers, for tests and the views around.
    WebViewHost* webViewHost() const { return host_; }
    Gtk::Widget* startPage() const { return startPage_; }
    Gtk::Widget* resultsPlaceholder() const;
    // The results page of a results tab once its model exists.
    SearchResultsView* resultsView() const { return resultsView_; }
    Gtk::Widget* readerView() const;
    Gtk::Widget* errorPage() const;
    Gtk::Widget* crashPage() const;
    PeekLayer& peekLayer() const { return *peekLayer_; }
    Gtk::Box& bannerStack() { return bannerStack_; }
    TransitionSlot& permissionSlot() { return *permissionSlot_; }
    TransitionSlot& noticeSlot() { return *noticeSlot_; }
    const Glib::RefPtr<Gtk::DropTarget>& dropTarget() const { return dropTarget_; }

private:
    void refresh();
    void refreshBase(bool blank);
    void refreshResults(bool shown);
    void refreshReader(bool shown);
    void refreshError(bool shown);
    void refreshCrash(bool shown);
    void refreshBanners();
    void syncSearchPage();
    bool dropped(const Glib::ValueBase& value);

    std::shared_ptr<BrowserTab> tab_;
    BrowserWindowState& state_;
    AppEnvironment& environment_;

    // The content stack: the start page or the web view host, then the pages over it.
    Gtk::Overlay stack_;
    WebViewHost* host_ = nullptr;
    Gtk::Widget* startPage_ = nullptr;
    Gtk::Box resultsPlace_;
    SearchResultsView* resultsView_ = nullptr;
    TransitionSlot* readerSlot_;
    Gtk::Box errorPlace_;
    Gtk::Box crashPlace_;
    PeekLayer* peekLayer_;
    Gtk::Box bannerStack_;
    TransitionSlot* permissionSlot_;
    TransitionSlot* noticeSlot_;
    Glib::RefPtr<Gtk::DropTarget> dropTarget_;

    // What is shown now, so that a layer is rebuilt only when its value changes.
    std::shared_ptr<const ReaderArticle> shownArticle_;
    std::optional<PageError> shownError_;
    std::optional<Uuid> shownPromptID_;
    bool promptAssigned_ = false;
    bool built_ = false;
    std::optional<TabNotice> shownNotice_;
    sigc::connection searchPageSync_;
};

}  // namespace quarn
