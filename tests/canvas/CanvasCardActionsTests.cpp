/*
 * Checks what a canvas card offers and what its actions do to a board. The first two tests pass
 * hand-built cards to functions that need no controller, covering layout, tint, labels and menu
 * order. The fixture tests put cards on a controller's board, run an action by card id, and read
 * the board, selection and editing state back. The manual scheduler is not advanced here, so no
 * test depends on a delayed save having run.
 */
#include "canvas/CanvasCardActions.hpp"

#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"
#include "support/ManualScheduler.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using Kind = CanvasCard::Kind;
using Action = CanvasCardActions::MenuItem::Action;

namespace {

// Builds a card that belongs to no board; tests set colour or group on it afterwards. Without a
// url argument the address is absent, which differs from an empty string.
CanvasCard cardOf(Kind kind, std::string title = "", std::string text = "", std::optional<std::string> url = {}) {
    CanvasCard c;
    c.kind = kind;
    c.title = std::move(title);
    c.text = std::move(text);
    c.url = std::move(url);
    return c;
}

// Keeps menu order and the dividers, so comparing the result also checks where each item stands.
// Labels and colour indexes are dropped.
std::vector<Action> actions(const CanvasCard& card) {
    std::vector<Action> out;
    for (const auto& item : CanvasCardActions::menu(card)) out.push_back(item.action);
    return out;
}

TEST(CanvasCardActions, LayoutTintAndLabels) {
    using Layout = CanvasCardActions::Layout;
    struct Case {
        Kind kind;
        Layout layout;
    };
    for (auto c : {Case{Kind::text, Layout::text}, Case{Kind::note, Layout::text}, Case{Kind::image, Layout::image},
                   Case{Kind::capture, Layout::image}, Case{Kind::link, Layout::link}, Case{Kind::tab, Layout::link},
                   Case{Kind::pdf, Layout::link}, Case{Kind::reference, Layout::link}})
        EXPECT_EQ(CanvasCardActions::layout(c.kind), c.layout);

    struct Tint {
        int colorIndex;
        int palette;
    };
    // These pairs fit (colorIndex + 2) mod 6: 4 gives 6 mod 6 = 0, and 5 gives 7 mod 6 = 1.
    for (auto t : {Tint{0, 2}, Tint{4, 0}, Tint{5, 1}, Tint{1, 3}}) {
        auto note = cardOf(Kind::note);
        note.colorIndex = t.colorIndex;
        EXPECT_EQ(CanvasCardActions::noteTint(note), t.palette);
    }
    auto text = cardOf(Kind::text);
    text.colorIndex = 3;
    // No tint is an absent value, not palette 0, which is a real tint for colorIndex 4. The stored
    // index 3 has no effect on a text card.
    EXPECT_FALSE(CanvasCardActions::noteTint(text));

    // The label falls back step by step from title to text to address, and ends at "Card" so that
    // it does not come out empty.
    EXPECT_EQ(CanvasCardActions::accessibleLabel(cardOf(Kind::image, "T", "x", "https://a.example/")), "T");
    EXPECT_EQ(CanvasCardActions::accessibleLabel(cardOf(Kind::image, "", "x", "https://a.example/")), "x");
    EXPECT_EQ(CanvasCardActions::accessibleLabel(cardOf(Kind::image, "", "", "https://a.example/")),
              "https://a.example/");
    EXPECT_EQ(CanvasCardActions::accessibleLabel(cardOf(Kind::image)), "Card");

    auto web = cardOf(Kind::link, "", "", "https://www.example.com/page");
    EXPECT_EQ(CanvasCardActions::textHostLine(web), "www.example.com");
    EXPECT_EQ(CanvasCardActions::linkHostLine(web), "www.example.com");
    EXPECT_EQ(CanvasCardActions::linkTitleLine(web), "https://www.example.com/page");
    // An address without a usable host splits the two host lines: the text line shows the raw
    // string, the link line stays empty.
    auto bad = cardOf(Kind::link, "", "", "not an address");
    EXPECT_EQ(CanvasCardActions::textHostLine(bad), "not an address");
    EXPECT_EQ(CanvasCardActions::linkHostLine(bad), "");
    EXPECT_EQ(CanvasCardActions::linkTitleLine(cardOf(Kind::link)), "");
}

TEST(CanvasCardActions, MenuPerKindAddressAndGroup) {
    const std::vector<Action> plainText{Action::edit, Action::connect, Action::divider, Action::remove};
    EXPECT_EQ(actions(cardOf(Kind::text)), plainText);
    EXPECT_EQ(actions(cardOf(Kind::link, "", "", "https://a.example/")),
              (std::vector<Action>{Action::open, Action::copyLink, Action::connect, Action::divider, Action::remove}));
    // A url that does not parse as an address costs the card both open and copyLink, although the
    // field is filled.
    EXPECT_EQ(actions(cardOf(Kind::link, "", "", "no address")),
              (std::vector<Action>{Action::connect, Action::divider, Action::remove}));
    auto grouped = cardOf(Kind::image);
    // The menu sees the card alone, so a random group id that matches no group still brings up
    // removeFromGroup.
    grouped.groupID = Uuid::random();
    EXPECT_EQ(actions(grouped),
              (std::vector<Action>{Action::connect, Action::removeFromGroup, Action::divider, Action::remove}));

    auto menu = CanvasCardActions::menu(cardOf(Kind::note));
    std::vector<std::pair<std::string, int>> colours;
    for (const auto& item : menu)
        if (item.action == Action::colour) colours.emplace_back(item.label, item.colourIndex);
    // Stops the test on a wrong count, since front() and back() need a non-empty vector. Labels
    // count from 1 and indexes from 0, so "Colour 6" carries 5.
    ASSERT_EQ(colours.size(), 6u);
    EXPECT_EQ(colours.front(), (std::pair<std::string, int>{"Colour 1", 0}));
    EXPECT_EQ(colours.back(), (std::pair<std::string, int>{"Colour 6", 5}));
    EXPECT_EQ(menu.back().label, "Delete");
}

class CanvasCardActionsTest : public ::testing::Test {
protected:
    test::ManualScheduler scheduler;
    std::shared_ptr<CanvasStore> store = std::make_shared<CanvasStore>(std::nullopt);
    // Must come after store and scheduler, which it is built from; members are also destroyed in
    // reverse, so the controller goes first.
    CanvasController controller{store, scheduler};

    // The new card leaves the mutate callback through added, so this relies on mutate running the
    // callback before it returns.
    Uuid add(Kind kind, Point at, std::optional<std::string> url = {}) {
        std::optional<CanvasCard> added;
        controller.mutate([&](CanvasBoard& b) { added = b.addCard(kind, "", "", url, std::nullopt, at); });
        return added->id;
    }
    // Returns a copy, which stays usable after the board changes. The id must be on the board,
    // because the lookup result is dereferenced unchecked.
    CanvasCard card(const Uuid& id) { return *controller.board().findCard(id); }
};

TEST_F(CanvasCardActionsTest, ColourRemoveFromGroupAndDelete) {
    auto a = add(Kind::note, {0, 0});
    auto b = add(Kind::note, {400, 0});
    auto c = add(Kind::note, {800, 0});
    CanvasCardActions::setColour(controller, a, 3);
    EXPECT_EQ(card(a).colorIndex, 3);

    controller.groupCards({a, b});
    ASSERT_EQ(controller.board().groups.size(), 1u);
    CanvasCardActions::removeFromGroup(controller, a);
    EXPECT_FALSE(card(a).groupID);
    EXPECT_EQ(controller.board().groups.size(), 1u);  // b still in it
    CanvasCardActions::removeFromGroup(controller, b);
    EXPECT_TRUE(controller.board().groups.empty());   // emptied group goes

    // Selecting all three shows that deleting b also takes its id out of the selection and leaves
    // the other two selected.
    controller.selection = std::set<Uuid>{a, b, c};
    CanvasCardActions::remove(controller, b);
    EXPECT_EQ(controller.selection(), (std::set<Uuid>{a, c}));
    EXPECT_EQ(controller.board().cards.size(), 2u);

    // A card that has left the board: nothing changes.
    const auto before = controller.board().cards;
    CanvasCardActions::setColour(controller, b, 1);
    CanvasCardActions::writeText(controller, b, "lost");
    EXPECT_EQ(controller.board().cards, before);
    EXPECT_EQ(CanvasCardActions::editorText(controller.board(), b), "");
}

TEST_F(CanvasCardActionsTest, ClicksAndDoubleClicks) {
    auto note = add(Kind::note, {0, 0});
    auto link = add(Kind::link, {400, 0}, "https://a.example/x");
    auto image = add(Kind::image, {800, 0});
    std::vector<std::string> opened;
    auto open = [&](const Url& url) { opened.push_back(url.absoluteString()); };

    // The first click, with neither flag, selects the note alone; the next two each set one flag
    // and add to the selection instead of replacing it.
    CanvasCardActions::click(controller, note, false, false);
    CanvasCardActions::click(controller, link, true, false);
    CanvasCardActions::click(controller, image, false, true);
    EXPECT_EQ(controller.selection(), (std::set<Uuid>{note, link, image}));
    CanvasCardActions::click(controller, link, true, false);  // Ctrl toggles
    EXPECT_EQ(controller.selection(), (std::set<Uuid>{note, image}));

    CanvasCardActions::doubleClick(controller, card(image), open);
    EXPECT_TRUE(opened.empty());
    CanvasCardActions::doubleClick(controller, card(link), open);
    EXPECT_EQ(opened, std::vector<std::string>{"https://a.example/x"});
    // Double-clicking a note makes it the sole selection and starts editing it, where the link
    // went to the open callback.
    CanvasCardActions::doubleClick(controller, card(note), open);
    EXPECT_EQ(controller.selection(), std::set<Uuid>{note});
    EXPECT_EQ(controller.editing(), note);

    CanvasCardActions::writeText(controller, note, "written");
    EXPECT_EQ(CanvasCardActions::editorText(controller.board(), note), "written");
    EXPECT_TRUE(controller.isSavePending());

    std::string copied;
    // Runs the link's whole menu in order. The card is looked up again for each item, which works
    // only because the deleting item comes last.
    for (const auto& item : CanvasCardActions::menu(card(link)))
        CanvasCardActions::perform(controller, card(link), item, open, [&](const std::string& s) { copied = s; });
    EXPECT_EQ(copied, "https://a.example/x");
    EXPECT_FALSE(controller.board().findCard(link));  // the last item deletes it
}

}  // namespace
