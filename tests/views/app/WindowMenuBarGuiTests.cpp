/*
 * Puts a WindowMenuBar into a live GTK window and compares the menus it shows with the model it
 * was given. dump() flattens a menu model into one string, so two models are compared as text,
 * while popoverOf() and shownEntries() read the widgets GTK made. The fixture supplies a model,
 * the actions its entries name and a window; the tests then open a menu by click or key, or call
 * build(), and check the state before and after. GTK maps popovers from its main loop, so checks
 * on them wait for a condition.
 */
#include "views/app/WindowMenuBar.hpp"

#include "support/gui/GuiTest.hpp"
#include "support/gui/PointerClicks.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/x11/gdkx.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::test;

namespace {

// A missing attribute, or one that is not a string, gives "-", so it stays distinct from an
// attribute set to "". GLib hands back an allocated copy, freed here once it is in `out`.
std::string stringAttribute(GMenuModel* model, int index, const char* name) {
    char* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return "-";
    std::string out = value;
    g_free(value);
    return out;
}

// Every item of a menu with the attributes GTK shows, and its sections and submenus.
std::string dump(GMenuModel* model) {
    std::string out;
    // An item is written as label|action|accel|submenu-action, then its target and its submenu in
    // braces, then ";". A section has no line of its own, only its contents in brackets. The first
    // section of menus() gives "[One|test.one|<Primary>1|-;Two|test.pick|-|-|2;]". Links are
    // returned with a reference of their own, hence the unref after each.
    for (int index = 0; index < g_menu_model_get_n_items(model); ++index) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, index, G_MENU_LINK_SECTION)) {
            out += "[" + dump(section) + "]";
            g_object_unref(section);
            continue;
        }
        out += stringAttribute(model, index, "label") + "|" + stringAttribute(model, index, "action") + "|" +
               stringAttribute(model, index, "accel") + "|" + stringAttribute(model, index, "submenu-action");
        if (GVariant* target = g_menu_model_get_item_attribute_value(model, index, "target", nullptr)) {
            char* printed = g_variant_print(target, FALSE);
            out += "|" + std::string(printed);
            g_free(printed);
            g_variant_unref(target);
        }
        if (GMenuModel* submenu = g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU)) {
            out += "{" + dump(submenu) + "}";
            g_object_unref(submenu);
        }
        out += ";";
    }
    return out;
}

std::string dump(const Glib::RefPtr<Gio::MenuModel>& model) { return dump(model->gobj()); }

Glib::RefPtr<Gio::MenuItem> entry(const char* label, const char* action, const char* accel = nullptr) {
    auto item = Gio::MenuItem::create(label, action);
    if (accel) item->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create(accel));
    return item;
}

// Two menus: sections with a divider between them, a shortcut, a target, a submenu.
Glib::RefPtr<Gio::Menu> menus() {
    auto first = Gio::Menu::create();
    auto top = Gio::Menu::create();
    top->append_item(entry("One", "test.one", "<Primary>1"));
    auto two = entry("Two", "");
    // The int32 target has to match the parameter type of the fixture's "pick" action, or GTK
    // would not treat the entry as one it can activate.
    two->set_action_and_target("test.pick", Glib::Variant<gint32>::create(2));
    top->append_item(two);
    first->append_section(top);
    auto bottom = Gio::Menu::create();
    bottom->append_item(entry("Three", "test.three"));
    auto more = Gio::Menu::create();
    more->append_item(entry("Four", "test.four"));
    bottom->append_submenu("More", more);
    first->append_section(bottom);

    auto second = Gio::Menu::create();
    second->append_item(entry("Five", "test.five"));

    auto bar = Gio::Menu::create();
    for (auto [title, submenu] : {std::pair{"First", first}, std::pair{"Second", second}}) {
        auto item = Gio::MenuItem::create(title, submenu);
        item->set_attribute_value("submenu-action", Glib::Variant<Glib::ustring>::create("test.shown"));
        bar->append_item(item);
    }
    return bar;
}

// Widgets of a type anywhere below `root`, popovers included.
void collect(GtkWidget* root, GType type, std::vector<GtkWidget*>& out) {
    // The widget itself is tested before its children, and siblings go in order, so `out` ends up
    // in tree order. shownEntries() relies on that to place dividers between the right entries.
    if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) out.push_back(root);
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        collect(child, type, out);
}

std::vector<GtkWidget*> widgetsOf(GtkWidget* root, const char* typeName) {
    std::vector<GtkWidget*> out;
    // The type is looked up by name because GtkModelButton is private to GTK. Until GTK has
    // registered the class the lookup gives 0, which no widget matches, so the result is empty
    // rather than an error.
    collect(root, g_type_from_name(typeName), out);
    return out;
}

// The popover of the bar's `index`th menu.
GtkWidget* popoverOf(WindowMenuBar& bar, int index) {
    // The bar's children are its title items, and each item has its popover as a child of its own.
    // An index past the last item gives null.
    GtkWidget* item = gtk_widget_get_first_child(GTK_WIDGET(bar.bar().gobj()));
    for (int i = 0; item && i < index; ++i) item = gtk_widget_get_next_sibling(item);
    if (!item) return nullptr;
    for (GtkWidget* child = gtk_widget_get_first_child(item); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER(child)) return child;
    return nullptr;
}

// The texts of the entries a popover shows, and its dividers as "--".
std::vector<std::string> shownEntries(GtkWidget* popover) {
    std::vector<std::string> out;
    std::vector<GtkWidget*> all;
    // One pass over all widgets keeps entries and dividers in their common order; collecting the
    // two types separately would lose it. gtk_widget_is_visible() also looks at the ancestors,
    // which is how a closed submenu's entries drop out.
    collect(popover, GTK_TYPE_WIDGET, all);
    const GType button = g_type_from_name("GtkModelButton");
    for (GtkWidget* widget : all) {
        // A submenu's entries are in a popover of their own, hidden until it opens.
        if (!gtk_widget_is_visible(widget)) continue;
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, button)) {
            char* text = nullptr;
            g_object_get(widget, "text", &text, nullptr);
            out.push_back(text ? text : "");
            g_free(text);
        } else if (GTK_IS_SEPARATOR(widget)) {
            out.push_back("--");
        }
    }
    return out;
}

// What the first menu of menus() shows.
const std::vector<std::string> kFirstMenu = {"One", "Two", "--", "Three", "More"};

class WindowMenuBarGui : public ::testing::Test {
protected:
    // The action group goes in before the model is set, so the "test." names already resolve when
    // the bar gets its entries. The handlers do nothing, as the tests look at what is shown and
    // not at what an entry does.
    WindowMenuBarGui() {
        actions = Gio::SimpleActionGroup::create();
        for (const char* name : {"one", "three", "four", "five"}) actions->add_action(name, [] {});
        actions->add_action_with_parameter("pick", Glib::VARIANT_TYPE_INT32, [](const Glib::VariantBase&) {});
        actions->add_action_bool("shown", false);
        window.insert_action_group("test", actions);
        layout.append(*bar);
        layout.append(content);
        content.set_vexpand(true);
        window.set_child(layout);
        window.set_default_size(600, 400);
        bar->handleMenuKeyIn(window);
        bar->setModel(model);
    }
    ~WindowMenuBarGui() override {
        // An open menu closes first: one left open with its window keeps the next test's menus from opening.
        for (GtkWidget* popover : widgetsOf(GTK_WIDGET(window.gobj()), "GtkPopoverMenu")) gtk_popover_popdown(GTK_POPOVER(popover));
        // Popping down is finished by the main loop, so the window may go only after no popover is
        // mapped. This is an EXPECT because googletest's ASSERT macros cannot be used in a
        // destructor.
        EXPECT_TRUE(runMainLoopUntil([&] { return widgetsOfMapped("GtkPopoverMenu") == 0; }));
        window.destroy();
    }

    bool present() {
        // A press needs a title with a size, so being mapped is not enough: the wait also covers
        // the first layout.
        window.present();
        return runMainLoopUntil([&] { return bar->bar().get_mapped() && gtk_widget_get_width(firstItem()) > 0; });
    }
    GtkWidget* firstItem() { return gtk_widget_get_first_child(GTK_WIDGET(bar->bar().gobj())); }
    size_t widgetsOfMapped(const char* typeName) {
        size_t count = 0;
        for (GtkWidget* widget : widgetsOf(GTK_WIDGET(window.gobj()), typeName)) count += gtk_widget_get_mapped(widget);
        return count;
    }
    size_t entryWidgets() { return widgetsOf(GTK_WIDGET(window.gobj()), "GtkModelButton").size(); }

    Glib::RefPtr<Gio::Menu> model = menus();
    Glib::RefPtr<Gio::SimpleActionGroup> actions;
    Gtk::Window window;
    Gtk::Box layout{Gtk::Orientation::VERTICAL};
    WindowMenuBar* bar = Gtk::make_managed<WindowMenuBar>();
    Gtk::Label content{"content"};
};

}  // namespace

TEST_F(WindowMenuBarGui, TheTitlesShowAtOnceAndAPressMakesTheMenusAsTheModelHasThem) {
    ASSERT_TRUE(present());
    EXPECT_TRUE(bar->get_visible());
    EXPECT_FALSE(bar->isBuilt());
    EXPECT_EQ(entryWidgets(), 0u);
    // Each title already has a submenu link, but an empty one, hence the "{}" with nothing inside;
    // the entries come with the first press.
    EXPECT_EQ(dump(bar->shownModel()), "First|-|-|test.shown{};Second|-|-|test.shown{};");

    ASSERT_TRUE(clickWidget(firstItem()));
    GtkWidget* popover = popoverOf(*bar, 0);
    ASSERT_TRUE(popover);
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(popover); }));
    EXPECT_TRUE(bar->isBuilt());
    EXPECT_EQ(dump(bar->shownModel()), dump(model));
    // The model's two sections with their divider (GTK adds dividers once the entries are in).
    EXPECT_TRUE(runMainLoopUntil([&] { return shownEntries(popover) == kFirstMenu; })) << testing::PrintToString(shownEntries(popover));
    EXPECT_GT(entryWidgets(), 0u);
}

TEST_F(WindowMenuBarGui, F10OpensTheFirstMenuWithItsEntries) {
    ASSERT_TRUE(present());
    ASSERT_FALSE(bar->isBuilt());
    // Through the X server's input (not a sent event): GTK opens no menu for a sent key.
    auto* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    const auto xid = std::to_string(gdk_x11_surface_get_xid(surface));
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + xid + " key F10").c_str()), 0);
    // xdotool has only queued the key, and the main loop has not run since, so this popover is the
    // one from before the menus are filled. Waiting on the same pointer therefore also requires
    // that filling them keeps the popover.
    GtkWidget* popover = popoverOf(*bar, 0);
    ASSERT_TRUE(popover);
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(popover); }));
    EXPECT_TRUE(runMainLoopUntil([&] { return shownEntries(popover) == kFirstMenu; })) << testing::PrintToString(shownEntries(popover));
}

TEST_F(WindowMenuBarGui, AfterTheFirstOpeningTheMenusFollowTheModel) {
    // Before: a new model changes the titles only.
    auto other = menus();
    other->remove(1);
    bar->setModel(other);
    EXPECT_EQ(dump(bar->shownModel()), "First|-|-|test.shown{};");

    bar->build();
    EXPECT_EQ(dump(bar->shownModel()), dump(other));
    bar->setModel(model);
    EXPECT_EQ(dump(bar->shownModel()), dump(model));

    // Changed in place: a menu, and the bar itself.
    auto second = std::dynamic_pointer_cast<Gio::Menu>(model->get_item_link(1, Gio::MenuModel::Link::SUBMENU));
    ASSERT_TRUE(second);
    second->append_item(entry("Six", "test.five"));
    model->append_submenu("Third", Gio::Menu::create());
    EXPECT_EQ(dump(bar->shownModel()), dump(model));

    // Without menus the bar takes no room.
    bar->setModel(Gio::Menu::create());
    EXPECT_FALSE(bar->get_visible());
    // An empty pointer counts as no menus, just like a model without items.
    bar->setModel({});
    EXPECT_FALSE(bar->get_visible());
}
