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
        if (!holder || !key) return;
        while (Gtk::Widget* child = holder->get_first_child()) holder->remove(*child);
        const std::string text = key->get_string().raw();
        if (Gtk::Widget* widget = maker_(text)) {
            holder->append(*widget);
            bound_[text] = widget;
        }
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* holder = dynamic_cast<Gtk::Box*>(item->get_child());
        if (!holder) return;
        if (Gtk::Widget* child = holder->get_first_child()) {
            for (auto it = bound_.begin(); it != bound_.end(); ++it)
                if (it->second == child) {
                    bound_.erase(it);
                    break;
                }
        }
        while (Gtk::Widget* child = holder->get_first_child()) holder->remove(*child);
    });
    list_.set_factory(factory);
    list_.set_model(Gtk::NoSelection::create(keys_));
    list_.add_css_class("quarn-keyed-list");
    list_.set_single_click_activate(false);
    set_child(list_);
}

void KeyedList::setRows(const std::vector<KeyedRow>& rows) {
    const RowSplice splice = spliceRows(rows_, rows);
    rows_ = rows;
    if (splice.empty()) return;
    std::vector<Glib::ustring> added;
    added.reserve(splice.added);
    for (size_t i = splice.position; i < splice.position + splice.added; ++i) added.emplace_back(rows_[i].key);
    keys_->splice(static_cast<guint>(splice.position), static_cast<guint>(splice.removed), added);
}

Gtk::Widget* KeyedList::rowWidget(const std::string& key) const {
    auto found = bound_.find(key);
    return found == bound_.end() ? nullptr : found->second;
}

}  // namespace quarn
