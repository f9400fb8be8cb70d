#include "support/gui/GuiTest.hpp"
#include "views/sidebar/KeyedList.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// A list of focusable rows in a window 400 points high: rows keyed "row-N" are 20
// points high, rows keyed "tall-N" or with the content "tall" 60. Counts the widgets made per key.
class KeyedListGui : public ::testing::Test {
protected:
    KeyedListGui() {
        list = Gtk::make_managed<KeyedList>(
            [this](const std::string& key, size_t index) -> Gtk::Widget* {
                ++made[key];
                // The index names the row being made, also after splices.
                EXPECT_EQ(list->rowsView().rows().at(index).key, key);
                auto* row = Gtk::make_managed<Gtk::Box>();
                const bool tall = key.starts_with("tall-") || list->rowsView().rows().at(index).content == "tall";
                row->set_size_request(-1, tall ? 60 : 20);
                row->set_focusable(true);
                widgets[key] = row;
                return row;
            },
            0);
        window.set_default_size(300, 400);
        window.set_child(*list);
        window.present();
    }
    ~KeyedListGui() override { window.destroy(); }

    static std::vector<KeyedRow> rows(int count, const std::string& prefix = "row-", int from = 0) {
        std::vector<KeyedRow> out;
        for (int i = from; i < from + count; ++i) out.push_back({prefix + std::to_string(i), "v1"});
        return out;
    }
    void show(std::vector<KeyedRow> shown) {
        list->setRows(std::move(shown));
        ASSERT_TRUE(test::waitForFrame(*list));
    }
    Glib::RefPtr<Gtk::Adjustment> scroll() { return list->get_vadjustment(); }
    // Where the row's widget starts, down from the top of the visible part.
    double shownAt(const std::string& key) {
        Gtk::Widget* widget = list->rowWidget(key);
        if (!widget) return -1;
        double x = 0, y = 0;
        widget->translate_coordinates(*list, 0, 0, x, y);
        return y;
    }
    size_t madeCount() const {
        size_t total = 0;
        for (const auto& [key, count] : made) total += count;
        return total;
    }

    Gtk::Window window;
    KeyedList* list = nullptr;
    std::map<std::string, int> made;
    // The widget made last for each key.
    std::map<std::string, Gtk::Widget*> widgets;
};

}  // namespace

TEST_F(KeyedListGui, OnlyRowsInAndNearTheViewAreMade) {
    show(rows(5000));
    EXPECT_EQ(shownAt("row-0"), 0);
    EXPECT_EQ(shownAt("row-19"), 380);
    EXPECT_EQ(list->rowWidget("row-200"), nullptr);
    EXPECT_LT(madeCount(), 40u);
    EXPECT_DOUBLE_EQ(scroll()->get_upper(), 5000 * 20);

    // The end of the list, then back: only what passes the view is made, and
    // rows come back with the widgets they had.
    scroll()->set_value(scroll()->get_upper() - scroll()->get_page_size());
    ASSERT_TRUE(test::waitForFrame(*list));
    EXPECT_EQ(shownAt("row-4999"), 380);
    EXPECT_EQ(list->rowWidget("row-0"), nullptr);
    EXPECT_LT(madeCount(), 80u);
    scroll()->set_value(0);
    ASSERT_TRUE(test::waitForFrame(*list));
    EXPECT_EQ(shownAt("row-0"), 0);
    EXPECT_EQ(made["row-0"], 1);
}

// The frame shows the rows in the view; those a quarter page above and below
// follow it, in place.
TEST_F(KeyedListGui, RowsNearTheViewAreMadeAfterTheFrame) {
    show(rows(300));
    scroll()->set_value(1000);
    ASSERT_TRUE(test::waitForFrame(*list));
    EXPECT_EQ(shownAt("row-50"), 0);
    EXPECT_EQ(shownAt("row-69"), 380);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list->rowWidget("row-45") && list->rowWidget("row-75"); }));
    ASSERT_TRUE(test::waitForFrame(*list));
    EXPECT_EQ(shownAt("row-45"), -100);
    EXPECT_EQ(shownAt("row-75"), 500);
    EXPECT_EQ(list->rowWidget("row-44"), nullptr);
    EXPECT_EQ(list->rowWidget("row-76"), nullptr);
    EXPECT_DOUBLE_EQ(scroll()->get_value(), 1000);
}

TEST_F(KeyedListGui, TheRowAtTheTopStaysWhereItIsWhateverChangesAbove) {
    // Tall rows above, guessed at the height of the short ones until made.
    auto all = rows(300, "tall-");
    auto rest = rows(2000);
    all.insert(all.end(), rest.begin(), rest.end());
    show(all);
    scroll()->set_value(300 * 60 + 100 * 20 + 5);
    ASSERT_TRUE(test::waitForFrame(*list));
    std::string top;
    for (const KeyedRow& row : all)
        if (const double y = shownAt(row.key); list->rowWidget(row.key) && y <= 0 && y > -20) top = row.key;
    ASSERT_TRUE(top.starts_with("row-")) << top;
    const double before = shownAt(top);

    // Rows removed and added above; the whole list replaced by equal rows.
    all.erase(all.begin(), all.begin() + 50);
    auto added = rows(80, "new-");
    all.insert(all.begin() + 10, added.begin(), added.end());
    show(all);
    EXPECT_EQ(shownAt(top), before);

    // At the top, rows added at the start show.
    scroll()->set_value(0);
    ASSERT_TRUE(test::waitForFrame(*list));
    auto withNewest = all;
    withNewest.insert(withNewest.begin(), {"newest", "v1"});
    show(withNewest);
    EXPECT_EQ(shownAt("newest"), 0);
}

TEST_F(KeyedListGui, AChangedRowIsMadeAgainAndTheOthersKeepTheirWidgets) {
    auto shown = rows(100);
    show(shown);
    Gtk::Widget* first = list->rowWidget("row-1");
    Gtk::Widget* second = list->rowWidget("row-2");
    ASSERT_TRUE(first && second);

    shown[1].content = "v2";
    shown.erase(shown.begin() + 3);
    show(shown);
    EXPECT_NE(list->rowWidget("row-1"), nullptr);
    EXPECT_EQ(made["row-1"], 2);
    EXPECT_EQ(list->rowWidget("row-2"), second);
    EXPECT_EQ(list->rowWidget("row-3"), nullptr);
    EXPECT_EQ(shownAt("row-4"), 60);
    EXPECT_EQ(list->keys().at(3), "row-4");
}

TEST_F(KeyedListGui, ReplacedRowsAreMadeAgainInPlaceAndTheOthersKeepTheirWidgets) {
    auto shown = rows(100);
    show(shown);
    Gtk::Widget* second = list->rowWidget("row-2");
    ASSERT_TRUE(list->rowWidget("row-1") && second);

    // A key that does not match its index changes nothing.
    EXPECT_FALSE(list->replaceRows({{1, {"row-1", "tall"}}, {5, {"row-6", "v2"}}}));
    EXPECT_FALSE(list->replaceRows({{100, {"row-100", "v2"}}}));
    EXPECT_EQ(list->rowsView().rows(), shown);

    ASSERT_TRUE(list->replaceRows({{1, {"row-1", "tall"}}, {90, {"row-90", "v2"}}, {3, {"row-3", "v1"}}}));
    ASSERT_TRUE(test::waitForFrame(*list));
    shown[1].content = "tall";
    shown[90].content = "v2";
    EXPECT_EQ(list->rowsView().rows(), shown);
    EXPECT_EQ(made["row-1"], 2);
    EXPECT_EQ(made["row-3"], 1);  // same content: kept
    EXPECT_EQ(list->rowWidget("row-2"), second);
    EXPECT_EQ(shownAt("row-2"), 80);
    EXPECT_EQ(shownAt("row-3"), 100);

    // The same rows set in full change nothing more (rows made ahead of the view
    // in idles after the frame are made first).
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list->rowsView().isMakingRowsAhead(); }));
    const size_t before = madeCount();
    show(shown);
    EXPECT_EQ(madeCount(), before);
    EXPECT_EQ(list->rowWidget("row-2"), second);
}

// Rows handed over shared are shown without a copy; replacing some copies them
// first while the caller still holds them, and changes them in place once the
// list is their only holder.
TEST_F(KeyedListGui, SharedRowsAreCopiedBeforeAReplaceOnlyWhileSomeoneElseHoldsThem) {
    auto shared = std::make_shared<std::vector<KeyedRow>>(rows(100));
    list->setRows(shared);
    ASSERT_TRUE(test::waitForFrame(*list));
    EXPECT_EQ(list->rowsView().sharedRows(), shared);
    Gtk::Widget* second = list->rowWidget("row-2");
    ASSERT_TRUE(second);

    ASSERT_TRUE(list->replaceRows({{1, {"row-1", "tall"}}}));
    ASSERT_TRUE(test::waitForFrame(*list));
    EXPECT_EQ(*shared, rows(100)) << "the caller's rows changed under it";
    EXPECT_NE(list->rowsView().sharedRows(), shared);
    EXPECT_EQ(list->rowsView().rows().at(1).content, "tall");
    EXPECT_EQ(made["row-1"], 2);
    EXPECT_EQ(shownAt("row-2"), 80);

    const std::vector<KeyedRow>* own = list->rowsView().sharedRows().get();
    ASSERT_TRUE(list->replaceRows({{2, {"row-2", "v2"}}}));
    EXPECT_EQ(list->rowsView().sharedRows().get(), own);
    EXPECT_EQ(list->rowsView().rows().at(2).content, "v2");
    ASSERT_TRUE(test::waitForFrame(*list));
    EXPECT_EQ(made["row-2"], 2);

    // The first rows again: the rows that differ from them are made again, the rest kept.
    Gtk::Widget* fourth = list->rowWidget("row-4");
    list->setRows(shared);
    ASSERT_TRUE(test::waitForFrame(*list));
    EXPECT_EQ(list->rowsView().rows(), rows(100));
    EXPECT_EQ(made["row-1"], 3);
    EXPECT_EQ(made["row-2"], 3);
    EXPECT_EQ(list->rowWidget("row-4"), fourth);
    EXPECT_EQ(shownAt("row-2"), 40);
}

// Widgets of rows that are gone are destroyed after the frame, not while the
// new rows are set (a row's own click may set them), and none is kept for good,
// also when the list goes before that.
TEST_F(KeyedListGui, WidgetsOfRowsThatAreGoneAreDestroyedAfterTheFrame) {
    for (bool listDestroyedFirst : {false, true}) {
        SCOPED_TRACE(listDestroyedFirst ? "list destroyed first" : "list kept");
        show(rows(100, listDestroyedFirst ? "first-" : "row-"));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !list->rowsView().isMakingRowsAhead(); }));
        // Scrolled on: the first rows keep their widgets out of the list.
        scroll()->set_value(1000);
        ASSERT_TRUE(test::waitForFrame(*list));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !list->rowsView().isMakingRowsAhead(); }));
        // The rows shown and those kept.
        int alive = 0;
        for (const KeyedRow& row : list->rowsView().rows())
            if (auto made = widgets.find(row.key); made != widgets.end()) {
                ++alive;
                g_object_weak_ref(
                    G_OBJECT(made->second->gobj()), +[](gpointer count, GObject*) { --*static_cast<int*>(count); },
                    &alive);
            }
        int inView = 0;
        for (const KeyedRow& row : list->rowsView().rows()) inView += list->rowWidget(row.key) ? 1 : 0;
        ASSERT_GT(inView, 10);
        ASSERT_GT(alive, inView);
        const int shown = alive;
        list->setRows(rows(100, "other-"));
        EXPECT_EQ(alive, shown);
        if (listDestroyedFirst) {
            window.unset_child();
            list = nullptr;
        }
        EXPECT_TRUE(test::runMainLoopUntil([&] { return alive == 0; })) << alive << " left";
    }
}

TEST_F(KeyedListGui, FocusMovedToARowBelowTheViewScrollsItIn) {
    // The row itself, or a field inside it, takes the focus.
    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "a widget inside the row" : "the row");
        show(rows(200, inside ? "inside-" : "row-"));
        scroll()->set_value(0);
        ASSERT_TRUE(test::waitForFrame(*list));
        const std::string key = inside ? "inside-20" : "row-20";
        // Row 20 is made ahead of the view but not in it.
        auto* below = dynamic_cast<Gtk::Box*>(list->rowWidget(key));
        ASSERT_NE(below, nullptr);
        EXPECT_EQ(shownAt(key), 400);
        Gtk::Widget* focused = below;
        if (inside) {
            focused = Gtk::make_managed<Gtk::Button>();
            focused->set_size_request(10, 10);
            below->append(*focused);
        }
        ASSERT_TRUE(focused->grab_focus());
        ASSERT_TRUE(test::waitForFrame(*list));
        EXPECT_EQ(shownAt(key), 380);
        EXPECT_DOUBLE_EQ(scroll()->get_value(), 20);
    }
}
