/*
 * Checks when the find bar says that nothing was found and which searches it sends to the page.
 * The query, the visibility and the last outcome live in the window state, which the bar model
 * reads through a reference. A submit adds a request to the fake page's list, and the test answers
 * it by calling done, so the time between question and answer can be examined.
 */
#include "windows/FindBarModel.hpp"

#include "support/windows/CommandWindowFixture.hpp"

#include <gtest/gtest.h>

namespace quarn::test {
namespace {

TEST(FindBarRuleTest, NotFoundOnlyAfterAFailedSearchForSomeText) {
    struct Case {
        std::optional<bool> found;
        const char* query;
        bool shows;
    };
    // An outcome without a value means no answer yet, which must not read as a failure.
    const Case cases[] = {
        {false, "quarn", true}, {false, "", false},       {true, "quarn", false},
        {std::nullopt, "quarn", false}, {std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(FindBarModel::showsNotFound(c.found, c.query), c.shows);
    }
}

class FindBarModelTest : public CommandTest {
protected:
    std::shared_ptr<BrowserTab> tab = open("https://a.example/");
    FindBarModel bar{*state};
};

TEST_F(FindBarModelTest, FailedSearchShowsNotFoundUntilTheQueryChanges) {
    state->findQuery = "missing";
    bar.submit(false);
    ASSERT_EQ(page(tab).finds.size(), 1u);
    EXPECT_FALSE(bar.showsNotFound());  // the page has not answered yet
    page(tab).finds[0].done(false);
    EXPECT_TRUE(bar.showsNotFound());

    // Changing the query drops the old outcome, since it belonged to other text.
    state->findQuery = "missingx";
    EXPECT_FALSE(state->findFound().has_value());
    EXPECT_FALSE(bar.showsNotFound());
    EXPECT_EQ(page(tab).finds.size(), 1u);  // typing runs no search
}

// The flag of submit means backwards, so submit(true) matches findPrevious and submit(false)
// matches findNext.
TEST_F(FindBarModelTest, DirectionsOfTheSearches) {
    state->findQuery = "text";
    bar.submit(false);
    bar.submit(true);
    bar.findPrevious();
    bar.findNext();
    std::vector<bool> directions;
    for (const auto& request : page(tab).finds) directions.push_back(request.backwards);
    EXPECT_EQ(directions, (std::vector{false, true, true, false}));
}

// The query is left as the fixture starts it, with no text.
TEST_F(FindBarModelTest, EmptyQuerySearchesNothing) {
    bar.submit(false);
    EXPECT_TRUE(page(tab).finds.empty());
    EXPECT_FALSE(bar.showsNotFound());
}

TEST_F(FindBarModelTest, ClosingKeepsTheQueryAndTheOutcome) {
    state->findVisible = true;
    state->findQuery = "missing";
    bar.submit(false);
    page(tab).finds[0].done(false);
    bar.close();
    EXPECT_FALSE(state->findVisible());
    EXPECT_EQ(state->findQuery(), "missing");
    EXPECT_TRUE(bar.showsNotFound());
}

}  // namespace
}  // namespace quarn::test
