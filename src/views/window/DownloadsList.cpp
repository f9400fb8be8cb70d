/*
 * Shows the manager's downloads in a recycling list view, with a header above and a placeholder
 * for when there are none. Each change of the manager's list goes through followItems, which
 * filters it into listed_, edits the store to match, follows each listed item's state and picks
 * the page to show. The list view's factory turns store entries into rows and reuses them while
 * scrolling. rows_ tracks the live row widgets, so they can be refreshed or looked up without
 * going through the list view.
 */
#include "views/window/DownloadsList.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/StateView.hpp"
#include "design/components/VeruText.hpp"
#include "tabs/DownloadManager.hpp"
#include "views/window/DownloadRow.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/presenters/DownloadsListContent.hpp"

#include <gtkmm/button.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/noselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stack.h>

#include <unordered_set>

namespace quarn {

namespace {

constexpr int kWidth = 380;
constexpr int kHeaderMargin = 12;
// The rows area grows with its content up to this height and scrolls beyond it.
constexpr int kMaxRowsHeight = 360;
constexpr int kRowsMargin = 8;
constexpr int kEmptyHeight = 150;

// Rows 2 points apart, no selection look.
constexpr const char* kStyle = R"(
listview.quarn-downloads { background: none; padding: 7px 8px; }
listview.quarn-downloads > row { padding: 1px 0; background: none; }
listview.quarn-downloads > row:focus-visible { outline: 2px solid alpha(@accent_color, 0.5); outline-offset: -2px; }
.quarn-downloads-header button.quarn-clear { padding: 2px 10px; min-height: 0; }
)";

}  // namespace

// The list model's element: one listed item.
class DownloadsList::Entry : public Glib::Object {
public:
    static Glib::RefPtr<Entry> create(std::shared_ptr<DownloadItem> item) {
        // Takes over the reference the new object starts with instead of adding one, which would
        // keep the entry alive for good.
        return Glib::make_refptr_for_instance(new Entry(std::move(item)));
    }
    const std::shared_ptr<DownloadItem> item;

private:
    explicit Entry(std::shared_ptr<DownloadItem> item) : item(std::move(item)) {}
};

// showPrivate is fixed for the life of the list and is applied each time followItems filters.
DownloadsList::DownloadsList(DownloadManager& downloads, bool showPrivate)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), downloads_(downloads), showPrivate_(showPrivate) {
    installViewStyle("DownloadsList", kStyle);
    add_css_class("quarn-downloads-list");
    set_size_request(kWidth, -1);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    header->add_css_class("quarn-downloads-header");
    header->set_margin(kHeaderMargin);
    auto& title = VeruText::label(tr("Downloads"), {VeruText::headlineSize, VeruText::semibold});
    title.set_hexpand(true);
    header->append(title);
    clear_ = Gtk::make_managed<Gtk::Button>(tr("Clear"));
    clear_->add_css_class("quarn-clear");
    clear_->set_valign(Gtk::Align::CENTER);
    clear_->signal_clicked().connect([this] { downloads_.clearFinished(); });
    header->append(*clear_);
    append(*header);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    store_ = Gio::ListStore<Entry>::create();
    auto factory = Gtk::SignalListItemFactory::create();
    // A row is made here without an item. Bind gives it one, unbind takes it away, and teardown
    // ends its use, so one row can show several downloads over time.
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        auto* row = Gtk::make_managed<DownloadRow>(downloads_);
        rows_.insert(row);
        // refreshRows and rowFor walk rows_ by raw pointer, so a row has to leave the set when it
        // is destroyed. Teardown erases it as well; erasing a pointer that is already gone does
        // nothing.
        row->signal_destroy().connect([this, row] { rows_.erase(row); });
        listItem->set_child(*row);
        listItem->set_activatable(false);
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        auto* row = dynamic_cast<DownloadRow*>(listItem->get_child());
        auto entry = std::dynamic_pointer_cast<Entry>(listItem->get_item());
        if (row && entry) row->setItem(entry->item);
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        // Clearing the item keeps rowFor from finding a recycled row under the download it showed
        // before.
        if (auto* row = dynamic_cast<DownloadRow*>(listItem->get_child())) row->setItem(nullptr);
    });
    factory->signal_teardown().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        if (auto* row = dynamic_cast<DownloadRow*>(listItem->get_child())) rows_.erase(row);
    });
    listView_ = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(store_), factory);
    listView_->add_css_class("quarn-downloads");

    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Without this the scroller would ask for its small minimum height instead of the height of
    // its rows.
    scroller_->set_propagate_natural_height(true);
    scroller_->set_max_content_height(kMaxRowsHeight);
    scroller_->set_child(*listView_);

    auto* empty = Gtk::make_managed<StateView>("arrow.down.circle", tr("No downloads"),
                                               tr("Files you download appear here."), Veru::secondary, std::nullopt,
                                               nullptr, true);
    empty->set_size_request(-1, kEmptyHeight);

    stack_ = Gtk::make_managed<Gtk::Stack>();
    // The stack takes the height of the page on show, so a single row does not get the height of
    // the empty page.
    stack_->set_vhomogeneous(false);
    stack_->set_interpolate_size(false);
    stack_->add(*scroller_, "rows");
    stack_->add(*empty, "empty");
    append(*stack_);

    itemsConnection_ =
        downloads_.items.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &DownloadsList::followItems)));
    followItems();
}

// The manager and the items can outlive this widget, so the handlers pointing at it are cut first.
DownloadsList::~DownloadsList() {
    itemsConnection_.disconnect();
    for (auto& connection : stateConnections_) connection.disconnect();
}

void DownloadsList::followItems() {
    listed_ = DownloadsListContent::listedItems(downloads_.items(), showPrivate_);

    // Keyed by id: rows of items still listed stay; only the changes are spliced in.
    std::unordered_set<Uuid> keep;
    for (const auto& item : listed_) keep.insert(item->id);
    // Goes backwards because a removal shifts the later positions, which have been checked
    // already. The test comes before the decrement, so an empty store ends the loop at once and
    // the unsigned index is not used after wrapping.
    for (guint i = store_->get_n_items(); i-- > 0;)
        if (!keep.contains(store_->get_item(i)->item->id)) store_->remove(i);
    // At step i the positions before i already match listed_. With [A, B, C] in the store and [D,
    // A, C] listed, B was removed above, D goes in at 0, and A and C then match untouched.
    for (guint i = 0; i < listed_.size(); ++i) {
        const auto& item = listed_[i];
        if (i < store_->get_n_items() && store_->get_item(i)->item->id == item->id) continue;
        // The item may sit further down after a reorder, so its old entry is removed before the
        // insert; otherwise it would be listed twice. From [A, B] to [B, A], B leaves position 1
        // and a new entry goes in at 0.
        for (guint j = i + 1; j < store_->get_n_items(); ++j) {
            if (store_->get_item(j)->item->id == item->id) {
                store_->remove(j);
                break;
            }
        }
        store_->insert(i, Entry::create(item));
    }

    // Rebuilt from listed_ so that dropped items are no longer followed and kept ones are not
    // connected twice.
    for (auto& connection : stateConnections_) connection.disconnect();
    stateConnections_.clear();
    for (const auto& item : listed_)
        stateConnections_.push_back(
            item->state.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &DownloadsList::updateClear))));
    updateClear();
    stack_->set_visible_child(listed_.empty() ? "empty" : "rows");
}

// Judges the filtered list, so downloads this window leaves out do not enable the button.
void DownloadsList::updateClear() { clear_->set_sensitive(DownloadsListContent::canClear(listed_)); }

void DownloadsList::refreshRows() {
    // Covers the row widgets that exist now; items scrolled out of reach may have none.
    for (DownloadRow* row : rows_) row->refresh();
}

bool DownloadsList::showsEmptyState() const { return stack_->get_visible_child_name() == "empty"; }

DownloadRow* DownloadsList::rowFor(const Uuid& id) const {
    for (DownloadRow* row : rows_)
        if (row->item() && row->item()->id == id) return row;
    return nullptr;
}

}  // namespace quarn
