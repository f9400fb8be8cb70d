#include "views/window/TabContentView.hpp"

#include "search/views/SearchResultsView.hpp"

#include "app/AppEnvironment.hpp"
#include "app/UserDefaults.hpp"
#include "design/MotionPolicy.hpp"
#include "design/Veru.hpp"
#include "design/AnimationTransaction.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/ReaderArticle.hpp"
#include "views/startpage/CrashPageView.hpp"
#include "views/startpage/ErrorPageView.hpp"
#include "views/startpage/ReaderView.hpp"
#include "views/startpage/StartPageView.hpp"
#include "views/window/NoticeBanner.hpp"
#include "views/window/PeekLayer.hpp"
#include "views/window/PermissionBanner.hpp"
#include "views/window/ViewStyle.hpp"
#include "views/window/WebViewHost.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/TabContentLayers.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

namespace quarn {

namespace {

constexpr int kBannerSpacing = 6;
constexpr int kBannerTopPadding = 8;

constexpr const char* kStyle = R"css(
.quarn-tab-content:drop(active) { box-shadow: none; outline: none; }
)css";

// The reader preferences when the application has not handed its defaults
// over (previews and tests): kept in memory.
UserDefaults& readerDefaults(AppEnvironment& environment) {
    if (environment.userDefaults) return *environment.userDefaults;
    static UserDefaults inMemory(std::nullopt);
    return inMemory;
}

// An empty place of the content stack that covers the page only while shown.
void preparePlace(Gtk::Box& place, const char* cssClass) {
    place.add_css_class(cssClass);
    place.set_halign(Gtk::Align::FILL);
    place.set_valign(Gtk::Align::FILL);
    place.set_visible(false);
}

void empty(Gtk::Box& place) {
    while (Gtk::Widget* child = place.get_first_child()) place.remove(*child);
}

}  // namespace

TabContentView::TabContentView(std::shared_ptr<BrowserTab> tab, BrowserWindowState& state, AppEnvironment& environment)
    : tab_(std::move(tab)),
      state_(state),
      environment_(environment),
      resultsPlace_(Gtk::Orientation::VERTICAL),
      errorPlace_(Gtk::Orientation::VERTICAL),
      crashPlace_(Gtk::Orientation::VERTICAL),
      bannerStack_(Gtk::Orientation::VERTICAL) {
    installViewStyle("TabContentView", kStyle);
    add_css_class("quarn-tab-content");
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);

    // The content stack, bottom to top: start page or web view, results,
    // reader, error, crash, and the peek layer, which lets the pointer through.
    stack_.set_hexpand(true);
    stack_.set_vexpand(true);
    set_child(stack_);
    preparePlace(resultsPlace_, "quarn-results-placeholder");
    resultsPlace_.add_css_class("veru-bg-background");
    stack_.add_overlay(resultsPlace_);
    readerSlot_ = Gtk::make_managed<TransitionSlot>();
    readerSlot_->add_css_class("quarn-reader-layer");
    readerSlot_->set_can_target(false);
    stack_.add_overlay(*readerSlot_);
    preparePlace(errorPlace_, "quarn-error-layer");
    stack_.add_overlay(errorPlace_);
    preparePlace(crashPlace_, "quarn-crash-layer");
    stack_.add_overlay(crashPlace_);
    peekLayer_ = Gtk::make_managed<PeekLayer>(tab_, state_, environment_);
    stack_.add_overlay(*peekLayer_);

    // The banners float at the top centre, sized to themselves so the page
    // around them keeps its clicks.
    bannerStack_.add_css_class("quarn-banner-stack");
    bannerStack_.set_halign(Gtk::Align::CENTER);
    bannerStack_.set_valign(Gtk::Align::START);
    bannerStack_.set_margin_top(kBannerTopPadding);
    permissionSlot_ = Gtk::make_managed<TransitionSlot>();
    noticeSlot_ = Gtk::make_managed<TransitionSlot>();
    bannerStack_.append(*permissionSlot_);
    bannerStack_.append(*noticeSlot_);
    add_overlay(bannerStack_);

    // Addresses dropped onto the area: files and URI lists, or text.
    dropTarget_ = Gtk::DropTarget::create(G_TYPE_INVALID, Gdk::DragAction::COPY | Gdk::DragAction::LINK);
    dropTarget_->set_gtypes({GDK_TYPE_FILE_LIST, G_TYPE_STRING});
    dropTarget_->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) { return dropped(value); }, false);
    add_controller(dropTarget_);

    auto changed = sigc::hide(sigc::mem_fun(*this, &TabContentView::refresh));
    tab_->url.signalChanged().connect(changed);
    tab_->title.signalChanged().connect(changed);
    tab_->readerArticle.signalChanged().connect(changed);
    tab_->error.signalChanged().connect(changed);
    tab_->crashed.signalChanged().connect(changed);
    tab_->searchPage.signalChanged().connect(changed);
    tab_->notice.signalChanged().connect(changed);
    // Every assignment of a prompt is news, even with the same id.
    tab_->permissionPrompt.signalChanged().connect(sigc::hide(sigc::track_obj(
        [this] {
            promptAssigned_ = true;
            refresh();
        },
        *this)));
    environment_.signalSettingsChanged().connect(changed);
    refresh();
    built_ = true;
}

TabContentView::~TabContentView() { searchPageSync_.disconnect(); }

Gtk::Widget* TabContentView::resultsPlaceholder() const {
    return resultsPlace_.get_visible() ? const_cast<Gtk::Box*>(&resultsPlace_) : nullptr;
}
Gtk::Widget* TabContentView::readerView() const { return readerSlot_->child(); }
Gtk::Widget* TabContentView::errorPage() const {
    return errorPlace_.get_visible() ? const_cast<Gtk::Widget*>(errorPlace_.get_first_child()) : nullptr;
}
Gtk::Widget* TabContentView::crashPage() const {
    return crashPlace_.get_visible() ? const_cast<Gtk::Widget*>(crashPlace_.get_first_child()) : nullptr;
}

void TabContentView::refresh() {
    const auto layers = TabContentLayers::of(*tab_);
    refreshBase(layers.showsStartPage);
    if (host_) {
        host_->set_opacity(layers.webViewOpacity);
        auto* accessible = GTK_ACCESSIBLE(host_->gobj());
        gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       layers.webViewAccessibilityLabel.c_str(), -1);
        gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN,
                                    layers.webViewHiddenFromAccessibility ? TRUE : FALSE, -1);
    }
    refreshResults(layers.showsResultsPlaceholder || layers.showsResultsPage);
    refreshReader(layers.showsReader);
    refreshError(layers.showsError);
    refreshCrash(layers.showsCrash);
    peekLayer_->set_visible(layers.showsPeekLayer);
    refreshBanners();
}

void TabContentView::refreshBase(bool blank) {
    if (blank) {
        if (startPage_) return;
        host_ = nullptr;
        auto* start = Gtk::make_managed<StartPageView>(state_, environment_, tab_);
        startPage_ = start;
        stack_.set_child(*start);  // the host, if any, goes and lets its web view go
        return;
    }
    if (host_) return;
    startPage_ = nullptr;
    host_ = Gtk::make_managed<WebViewHost>(tab_);
    stack_.set_child(*host_);
    // A tab that gets an address is in the middle of its load: the host asks
    // for the web view once that is done (the load usually makes it first).
    if (built_)
        Glib::signal_idle().connect_once(sigc::mem_fun(*host_, &WebViewHost::update));
    else
        host_->update();
}

void TabContentView::refreshResults(bool shown) {
    // The results page follows the tab's model: a new model gets a new page,
    // and the same model keeps its page (and its state) while hidden for a moment.
    const auto model = tab_->searchPage();
    if (model != (resultsView_ ? resultsView_->model() : nullptr)) {
        empty(resultsPlace_);
        resultsView_ = nullptr;
        if (model) {
            resultsView_ = Gtk::make_managed<SearchResultsView>(model, state_.makeSearchActions(tab_),
                                                                environment_.userDefaults, 0, 0);
            resultsView_->set_focusable(true);
            resultsPlace_.append(*resultsView_);
            // Focus moves once the page is on screen, and only into the selected tab.
            auto* view = resultsView_;
            view->signal_map().connect(
                [this, view] {
                    if (resultsView_ == view && TabContentLayers::resultsPageTakesFocus(*tab_, state_))
                        view->grab_focus();
                },
                false);
        }
    }
    if (resultsPlace_.get_visible() == shown) return;
    resultsPlace_.set_visible(shown);
    searchPageSync_.disconnect();
    // The placeholder asks the tab for its results model once it is on screen.
    if (shown)
        searchPageSync_ = Glib::signal_idle().connect(
            [this] {
                syncSearchPage();
                return false;
            },
            Glib::PRIORITY_HIGH_IDLE);
}

void TabContentView::syncSearchPage() {
    if (resultsPlace_.get_visible() && !tab_->searchPage()) tab_->syncSearchPage();
}

void TabContentView::refreshReader(bool shown) {
    const bool trail = environment_.settings().focusTrailEnabled;
    const auto article = shown ? tab_->readerArticle() : nullptr;
    if (article && article == shownArticle_) {
        // The trail setting changes the reader on screen in place, keeping its position.
        if (auto* reader = dynamic_cast<ReaderView*>(readerSlot_->child())) reader->setShowsTrail(trail);
        return;
    }
    if (article == shownArticle_) return;
    shownArticle_ = article;
    const auto* transaction = AnimationTransaction::current();
    const MotionAnimation fade =
        transaction ? transaction->animation : VeruEnvironment::animation(*this, MotionToken::standard);
    if (!article) {
        readerSlot_->setChild(nullptr, VeruTransition::opacity(), fade);
        readerSlot_->set_can_target(false);
        return;
    }
    auto* reader = Gtk::make_managed<ReaderView>(*article, tab_->url(), trail, readerDefaults(environment_));
    readerSlot_->setChild(reader, VeruTransition::opacity(), fade);
    readerSlot_->set_can_target(true);
}

void TabContentView::refreshError(bool shown) {
    const auto error = shown ? tab_->error() : std::nullopt;
    if (error == shownError_) return;
    shownError_ = error;
    empty(errorPlace_);
    errorPlace_.set_visible(error.has_value());
    if (error) errorPlace_.append(*Gtk::make_managed<ErrorPageView>(*error, tab_));
}

void TabContentView::refreshCrash(bool shown) {
    // The page follows the crash count itself while shown.
    if (shown == crashPlace_.get_visible()) return;
    empty(crashPlace_);
    crashPlace_.set_visible(shown);
    if (shown) crashPlace_.append(*Gtk::make_managed<CrashPageView>(tab_));
}

void TabContentView::refreshBanners() {
    const MotionPolicy& policy = MotionPolicy::current();
    const VeruTransition transition = TabContentLayers::bannerTransition(policy);
    const MotionAnimation spring = VeruEnvironment::animation(*this, MotionToken::spring);

    // A banner with a new id comes and goes with the spring; the same banner
    // with changed content is replaced in place.
    const auto& prompt = tab_->permissionPrompt();
    const std::optional<Uuid> promptID = prompt ? std::optional(prompt->id) : std::nullopt;
    if (promptAssigned_ || promptID != shownPromptID_) {
        const bool sameBanner = promptID == shownPromptID_;
        shownPromptID_ = promptID;
        promptAssigned_ = false;
        permissionSlot_->setChild(prompt ? Gtk::make_managed<PermissionBanner>(*prompt) : nullptr, transition,
                                  sameBanner ? MotionAnimation::none() : spring);
    }

    const auto& notice = tab_->notice();
    if (notice != shownNotice_) {
        const bool sameBanner = notice && shownNotice_ && notice->id == shownNotice_->id;
        shownNotice_ = notice;
        noticeSlot_->setChild(notice ? Gtk::make_managed<NoticeBanner>(*notice, tab_) : nullptr, transition,
                              sameBanner ? MotionAnimation::none() : spring);
    }
    // Six points between the two banners only while both are there.
    noticeSlot_->set_margin_top(permissionSlot_->child() && noticeSlot_->child() ? kBannerSpacing : 0);
}

bool TabContentView::dropped(const Glib::ValueBase& value) {
    // Opening a tab may rebuild the content area without this view: it stays
    // alive until the drop is handled.
    GObject* self = G_OBJECT(gobj());
    g_object_ref(self);
    const GValue* raw = value.gobj();
    std::vector<Url> items;
    if (G_VALUE_HOLDS(raw, GDK_TYPE_FILE_LIST)) {
        auto* list = static_cast<GdkFileList*>(g_value_get_boxed(raw));
        GSList* files = list ? gdk_file_list_get_files(list) : nullptr;
        for (GSList* item = files; item; item = item->next) {
            char* uri = g_file_get_uri(G_FILE(item->data));
            auto address = uri ? Url::parse(uri) : std::nullopt;
            g_free(uri);
            if (!address) break;
            items.push_back(std::move(*address));
        }
        g_slist_free(files);
    } else if (G_VALUE_HOLDS_STRING(raw)) {
        const char* text = g_value_get_string(raw);
        items = TabContentLayers::addressesInText(text ? text : "");
    }
    const bool accepted = TabContentLayers::drop(*tab_, state_, items);
    g_object_unref(self);
    return accepted;
}

}  // namespace quarn
