#pragma once

#include "base/Property.hpp"
#include "search/SearchActions.hpp"
#include "base/Json.hpp"
#include "search/SearchPageModel.hpp"
#include "search/SearchResultsPresenter.hpp"
#include "platform/gtk/GObjectPtr.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class FilterChip;
class ImagePreviewView;
class ModeTab;
class RemoteImageSource;
class UserDefaults;
class VeruSearchField;
class VideoPlayerSheet;

// The results page of the built-in search: a header with the search field,
// the kind tabs and the filters, then a scrolling column with placeholders,
// the error or empty state, or the results and their footer; an image
// preview over it and a video player sheet. What to show comes from
// SearchResultsPresenter; this view only draws it and forwards the user's
// choices to the model and the window's actions.
class SearchResultsView : public Gtk::Overlay {
public:
    // `defaults` keeps the video layout; without it the layout stays in memory.
    // `images`: where pictures come from (the shared loader when null).
    SearchResultsView(std::shared_ptr<SearchPageModel> model, SearchActions actions, UserDefaults* defaults,
                      double topInset = 0, double bottomInset = 0, RemoteImageSource* images = nullptr);
    ~SearchResultsView() override;

    const std::shared_ptr<SearchPageModel>& model() const { return model_; }

    // ---- For tests and the views around.
    quarn::Property<std::string> draft;
    VeruSearchField& searchField() { return *field_; }
    const std::vector<ModeTab*>& modeTabs() const { return modeTabs_; }
    Gtk::MenuButton* sourceMenu() { return sourceMenu_->get_visible() ? sourceMenu_ : nullptr; }
    Gtk::MenuButton& dateMenu() { return *dateMenu_; }
    FilterChip& sourceChip() { return *sourceChip_; }
    FilterChip& dateChip() { return *dateChip_; }
    Gtk::Button* layoutToggle() { return layoutToggle_->get_visible() ? layoutToggle_ : nullptr; }
    Glib::RefPtr<Gio::SimpleActionGroup> filterActions() const { return filterActions_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    SearchResultsPresenter::Content shownContent() const { return shownContent_; }
    std::optional<size_t> selection() const { return selection_; }
    bool videoGrid() const { return videoGrid_; }
    // The widget of each shown result, by result id.
    Gtk::Widget* resultWidget(const std::string& id) const;
    size_t resultWidgetCount() const { return resultWidgets_.size(); }
    Gtk::Widget* stateView() const { return stateView_; }
    Gtk::Button* footerButton() const { return footerButton_; }
    Gtk::Label* footerMessage() const { return footerMessage_; }
    Gtk::Widget* footerProgress() const { return footerProgress_; }
    // The progress spinner's icon, loaded after the frame that first offers more results.
    Gtk::Label& attributionLabel() const { return *attribution_; }
    std::vector<Gtk::Button*> relatedChips() const { return relatedChips_; }
    ImagePreviewView* preview() const { return preview_; }
    VideoPlayerSheet* player() const { return player_; }
    // Runs a key as the page's key controller does; whether it was handled.
    bool handleKey(guint keyval);

private:
    Gtk::Widget& buildHeader();
    void refreshHeader();
    void refreshContent();
    void rebuildContent(SearchResultsPresenter::Content content);
    void buildPlaceholders();
    void buildSection();
    void syncSection();
    void buildFooter();
    void refreshFooter();
    void refreshTileShapes();
    void refreshSelection();
    void scheduleTriggerCheck();
    void checkLoadMoreTriggers();
    void setPreview(std::optional<ImageResult> image);
    void play(const VideoResult& video);
    void setVideoGrid(bool grid);
    void queryOrKindChanged();

    std::shared_ptr<SearchPageModel> model_;
    SearchActions actions_;
    UserDefaults* defaults_;
    RemoteImageSource* images_;
    bool videoGrid_ = SearchResultsPresenter::kVideoGridDefault;
    std::optional<size_t> selection_;

    Gtk::Box page_{Gtk::Orientation::VERTICAL};
    VeruSearchField* field_ = nullptr;
    std::vector<ModeTab*> modeTabs_;
    Gtk::MenuButton* sourceMenu_ = nullptr;
    Gtk::MenuButton* dateMenu_ = nullptr;
    FilterChip* sourceChip_ = nullptr;
    FilterChip* dateChip_ = nullptr;
    Gtk::Button* layoutToggle_ = nullptr;
    Glib::RefPtr<Gio::SimpleActionGroup> filterActions_;
    Glib::RefPtr<Gio::SimpleAction> sourceAction_;
    Glib::RefPtr<Gio::SimpleAction> dateAction_;

    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    Gtk::Box content_{Gtk::Orientation::VERTICAL};

    // What the content box holds now.
    SearchResultsPresenter::Content shownContent_ = SearchResultsPresenter::Content::placeholders;
    std::optional<SearchKind> shownKind_;
    std::string shownQuery_;
    bool shownGrid_ = true;
    bool shownHasFilters_ = false;
    std::optional<BackendError> shownError_;
    Gtk::Widget* stateView_ = nullptr;
    Gtk::Widget* section_ = nullptr;  // the container of rows, tiles or cards
    Gtk::Box* footer_ = nullptr;
    Gtk::Box* footerControlBox_ = nullptr;
    Gtk::Button* footerButton_ = nullptr;
    Gtk::Label* footerMessage_ = nullptr;
    Gtk::Widget* footerProgress_ = nullptr;
    Gtk::Label* attribution_ = nullptr;
    Gtk::Label* videoNote_ = nullptr;
    std::vector<Gtk::Button*> relatedChips_;
    // Result widgets in order, with their ids.
    std::vector<std::pair<std::string, Gtk::Widget*>> resultWidgets_;
    // Ids of trigger rows or tiles inside the viewport at the last check.
    std::vector<std::string> inView_;

    ImagePreviewView* preview_ = nullptr;
    VideoPlayerSheet* player_ = nullptr;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    std::vector<sigc::connection> connections_;
    sigc::connection triggerCheck_;
    // Builds the rest of an appended page's widgets, a slice per main-loop turn.
    sigc::connection pendingResults_;
    int unplacedChecks_ = 0;  // checks in a row that found a trigger row not laid out
};

}  // namespace quarn
