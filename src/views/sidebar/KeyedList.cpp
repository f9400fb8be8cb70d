#include "views/sidebar/KeyedList.hpp"

#include "views/window/ViewStyle.hpp"

#include <gtkmm/box.h>
#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringobject.h>

namespace quarn {

KeyedList::KeyedList(Maker maker, int spacing)
    : Glib::ObjectBase("QuarnKeyedList"), maker_(std::move(maker)), keys_(Gtk::StringList::create({})) {
    installViewStyle("KeyedList",
                     "listview.quarn-keyed-list, listview.quarn-keyed-list > row { background: none; padding: 0; "
                     "border: none; box-shadow: none; color: inherit; }\n");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_hexpand(true);
    set_vexpand(true);

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([spacing](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        holder->set_margin_bottom(spacing);
        item->set_child(*holder);
        item->set_activatable(false);
        item->set_selectable(false);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* holder = dynamic_cast<Gtk::Box*>(item->get_child());
        auto key = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (holder && key) bind(*holder, key->get_string().raw());
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* holder = dynamic_cast<Gtk::Box*>(item->get_child())) unbind(*holder);
    });
    list_.set_factory(factory);
    list_.set_model(Gtk::NoSelection::create(keys_));
    list_.add_css_class("quarn-keyed-list");
    list_.set_single_click_activate(false);
    set_child(list_);
}

KeyedList::~KeyedList() {
    // Unbinds every row while the maps it updates are still there.
    list_.set_model({});
    while (!kept_.empty()) forget(kept_.begin()->first);
}

void KeyedList::setRows(std::vector<KeyedRow> rows) {
    // The list view binds every row after a splice again, and makes new list
    // items for the rows a splice adds: a few small splices cost least.
    const std::vector<RowSplice> splices = fewSplices(rows_, rows, kMostSplices);
    if (splices.empty()) {
        rows_ = std::move(rows);
        return;
    }
    // A row spliced out keeps its widget only when it comes back as it was.
    if (!kept_.empty()) {
        std::unordered_map<std::string_view, std::string_view> added;
        ptrdiff_t shift = 0;  // the rows the splices before this one added, less those they removed
        for (const RowSplice& splice : splices)
            for (size_t i = splice.position; i < splice.position + splice.added; ++i)
                added.emplace(rows[i].key, rows[i].content);
        for (const RowSplice& splice : splices) {
            for (size_t i = splice.position; i < splice.position + splice.removed; ++i) {
                const KeyedRow& old = rows_[static_cast<size_t>(static_cast<ptrdiff_t>(i) - shift)];
                auto back = added.find(old.key);
                if (back == added.end() || back->second != old.content) forget(old.key);
            }
            shift += static_cast<ptrdiff_t>(splice.added) - static_cast<ptrdiff_t>(splice.removed);
        }
    }
    rows_ = std::move(rows);
    // Front to back: each splice leaves the list equal to the new one up to its end.
    for (const RowSplice& splice : splices) {
        std::vector<Glib::ustring> added;
        added.reserve(splice.added);
        for (size_t i = splice.position; i < splice.position + splice.added; ++i) added.emplace_back(rows_[i].key);
        keys_->splice(static_cast<guint>(splice.position), static_cast<guint>(splice.removed), added);
    }
}

void KeyedList::bind(Gtk::Box& holder, const std::string& key) {
    Gtk::Widget* current = holder.get_first_child();
    auto kept = kept_.find(key);
    Gtk::Widget* widget = kept == kept_.end() ? nullptr : kept->second;
    if (!widget || current != widget) {
        while (Gtk::Widget* child = holder.get_first_child()) holder.remove(*child);
        if (widget) {
            // Left behind in the holder of an earlier binding.
            if (auto* previous = dynamic_cast<Gtk::Box*>(widget->get_parent())) previous->remove(*widget);
        } else if ((widget = maker_(key))) {
            widget->reference();
            kept_.emplace(key, widget);
        }
        if (widget) holder.append(*widget);
    }
    if (widget) {
        bound_[key] = widget;
        boundKeys_[widget] = key;
    }
}

void KeyedList::unbind(Gtk::Box& holder) {
    Gtk::Widget* child = holder.get_first_child();
    auto bound = child ? boundKeys_.find(child) : boundKeys_.end();
    if (bound == boundKeys_.end()) return;
    const std::string key = std::move(bound->second);
    boundKeys_.erase(bound);
    // The row's new binding may have come first, with a widget of its own.
    if (auto current = bound_.find(key); current != bound_.end() && current->second == child) bound_.erase(current);
    if (auto kept = kept_.find(key); kept != kept_.end() && kept->second == child && kept_.size() > kKeptLimit)
        forget(key);
}

void KeyedList::forget(const std::string& key) {
    auto kept = kept_.find(key);
    if (kept == kept_.end()) return;
    Gtk::Widget* widget = kept->second;
    kept_.erase(kept);
    // A widget whose row is bound stays in its holder until the list view unbinds it.
    if (!boundKeys_.contains(widget))
        if (auto* holder = dynamic_cast<Gtk::Box*>(widget->get_parent())) holder->remove(*widget);
    widget->unreference();
}

Gtk::Widget* KeyedList::rowWidget(const std::string& key) const {
    auto found = bound_.find(key);
    return found == bound_.end() ? nullptr : found->second;
}

}  // namespace quarn
