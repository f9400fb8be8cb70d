/*
 * Exercises the set of actions a window hands to a search results page: opening, sharing, saving
 * an image, searching again and adding to the reading list. A test makes the actions for one
 * results tab, calls them, and checks the tab strip, the toast and what the fake window handle or
 * environment recorded. Image saving runs through a real loader against a local HTTP server, so
 * those checks must pump the image scheduler until a toast appears. The loader is installed as the
 * shared one for the life of the fixture.
 */
#include "app/RemoteImageLoader.hpp"
#include "search/SearchActions.hpp"
#include "support/LoopbackServer.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/windows/CommandWindowFixture.hpp"

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// Hands the downloaded bytes back as they are; saving never decodes.
struct NoDecoder : ImageDecoder {
    // A null image is enough here, since the save path under test compares only the bytes written
    // to disk.
    std::shared_ptr<Image> decode(std::string_view) const override { return nullptr; }
};

class SearchActionsTest : public CommandTest {
public:
    // Declared ahead of the loader because the loader's initializer uses it. Tests run its work
    // explicitly with runUntil, which makes the asynchronous save wait on the test's own thread.
    WaitableScheduler imageThread;
    LoopbackServer images;
    std::shared_ptr<RemoteImageLoader> loader = std::make_shared<RemoteImageLoader>(imageThread,
                                                                                     std::make_shared<NoDecoder>());

    SearchActionsTest() {
        RemoteImageLoader::setShared(loader);
        // The route is registered with a plain space, while the tests request it with the space
        // percent-encoded. The server matches the decoded path, so the two meet.
        images.get("/pictures/red fox.jpg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("JPEGBYTES", "image/jpeg");
        });
        images.get("/missing.jpg", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    }
    // The shared loader is global state. Resetting it stops later tests from reaching a loader
    // built on this fixture's scheduler.
    ~SearchActionsTest() override { RemoteImageLoader::setShared(nullptr); }

    // The actions belong to a tab that shows search results, so most tests start from this one
    // address and later check whether it has changed.
    std::shared_ptr<BrowserTab> results() { return open("zododezozod://results?q=foxes"); }

    static ImageResult image(std::string address) {
        ImageResult out;
        out.id = "i1";
        out.imageURL = std::move(address);
        return out;
    }

    std::vector<std::string> stripAddresses() const {
        std::vector<std::string> out;
        for (const auto& tab : state->tabs()) out.push_back(tab->url() ? tab->url()->absoluteString() : "");
        return out;
    }
};

}  // namespace

TEST_F(SearchActionsTest, OpenPlacesTabsAfterTheResultsTab) {
    open("https://before.example/");
    auto tab = results();
    // Opened without selecting it, so the results tab stays in front. It also gives the strip a
    // tab on the right that the new ones must not land behind.
    open("https://after.example/", false);
    auto actions = state->makeSearchActions(tab);

    // Each tab goes directly after the results tab, so the later one comes first: opening one and
    // then two gives results, two, one, after. The selection does not move.
    actions.open(url("https://one.example/"), OpenDisposition::backgroundTab);
    actions.open(url("https://two.example/"), OpenDisposition::backgroundTab);
    EXPECT_EQ(stripAddresses(),
              (std::vector<std::string>{"https://before.example/", "zododezozod://results?q=foxes",
                                        "https://two.example/", "https://one.example/", "https://after.example/"}));
    EXPECT_EQ(state->selectedTab(), tab);

    // A new tab takes the same place, index 2, but is also selected.
    actions.open(url("https://three.example/"), OpenDisposition::newTab);
    EXPECT_EQ(state->selectedTab()->url(), url("https://three.example/"));
    EXPECT_EQ(state->tabs()[2], state->selectedTab());

    // The current disposition means the tab the actions were made for, not the selected one, which
    // is the third page by now. Leaving the results also drops that tab's search page.
    actions.open(url("https://here.example/"), OpenDisposition::current);
    EXPECT_EQ(tab->url(), url("https://here.example/"));
    EXPECT_EQ(tab->userInitiatedURL, url("https://here.example/"));
    EXPECT_EQ(tab->searchPage(), nullptr);
}

TEST_F(SearchActionsTest, OnlyWebAddressesAreOpenedSharedSavedOrKept) {
    auto tab = results();
    auto actions = state->makeSearchActions(tab);
    const size_t tabCount = state->tabs().size();
    // Each address goes through all three dispositions as well as sharing, saving and the reading
    // list. Nothing may be recorded and no toast may appear, so a refusal is silent on every path.
    for (const char* text : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,<b>x</b>",
                             "zododezozod://results?q=other", "ftp://example.com/x"}) {
        SCOPED_TRACE(text);
        const Url address = url(text);
        for (auto disposition : {OpenDisposition::current, OpenDisposition::newTab, OpenDisposition::backgroundTab})
            actions.open(address, disposition);
        actions.share(address);
        actions.saveImage(image(text));
        actions.addToReadingList("Title", address);
    }
    EXPECT_EQ(state->tabs().size(), tabCount);
    EXPECT_EQ(tab->url(), url("zododezozod://results?q=foxes"));
    EXPECT_TRUE(handle->shared.empty());
    EXPECT_TRUE(handle->savePanels.empty());
    EXPECT_TRUE(env.readingItems.empty());
    EXPECT_EQ(state->toast(), std::nullopt);

    // A web address does reach the share recorder, which shows that the empty list above came from
    // the filter and not from a share action that never works.
    actions.share(url("https://example.com/page"));
    EXPECT_EQ(handle->shared, std::vector<Url>{url("https://example.com/page")});
}

TEST_F(SearchActionsTest, SearchLoadsTheResultsAddressInTheSameTab) {
    auto tab = results();
    auto actions = state->makeSearchActions(tab);
    const size_t tabCount = state->tabs().size();
    // The two spaces between the words become a single encoded one, and the image kind is added as
    // a parameter. The blank query after it leaves this address standing.
    actions.search("red  foxes", SearchKind::images);
    EXPECT_EQ(tab->url(), url("zododezozod://results?q=red%20foxes&type=images"));
    actions.search("   ", SearchKind::web);  // no address for an empty query
    EXPECT_EQ(tab->url(), url("zododezozod://results?q=red%20foxes&type=images"));
    EXPECT_EQ(state->tabs().size(), tabCount);
}

TEST_F(SearchActionsTest, SaveImageProposesANameDownloadsAndTells) {
    auto actions = state->makeSearchActions(results());
    struct Row {
        std::string address;
        std::string proposed;
    };
    // The proposed name is the last path segment with its percent-encoding decoded. An address
    // with no path, or one ending in a slash, has no such segment and falls back to "image".
    const Row rows[] = {
        {images.url("/pictures/red%20fox.jpg"), "red fox.jpg"},
        {images.origin(), "image"},
        {images.origin() + "/a/", "image"},
    };
    for (const auto& row : rows) {
        // Every call adds one panel, so panel indexes match the rows: the cancelled chooser below
        // belongs to the second row and the completed one to the first.
        actions.saveImage(image(row.address));
        ASSERT_FALSE(handle->savePanels.empty());
        EXPECT_EQ(handle->savePanels.back().panel.suggestedName, row.proposed) << row.address;
        EXPECT_EQ(handle->savePanels.back().panel.type, WindowHandle::FileType::image);
    }

    // A cancelled chooser does nothing.
    handle->savePanels[1].done(std::nullopt);
    EXPECT_EQ(state->toast(), std::nullopt);

    const auto destination = root / "saved.jpg";
    handle->savePanels[0].done(destination);
    // The download finishes on the image scheduler, so the toast serves as the completion signal.
    // The time limit keeps a lost answer from hanging the test.
    ASSERT_TRUE(imageThread.runUntil([&] { return state->toast().has_value(); }, 20s));
    EXPECT_EQ(toast(), "Image saved");
    EXPECT_EQ(readText(destination), "JPEGBYTES");

    // The wait below ends as soon as a toast exists. Leaving the old one in place would end it
    // before the download had run.
    state->toast = std::nullopt;
    // The server answers 404. That counts as a failure and must leave no file at the chosen path.
    actions.saveImage(image(images.url("/missing.jpg")));
    handle->savePanels.back().done(root / "missing.jpg");
    ASSERT_TRUE(imageThread.runUntil([&] { return state->toast().has_value(); }, 20s));
    EXPECT_EQ(toast(), "The image could not be saved");
    EXPECT_FALSE(std::filesystem::exists(root / "missing.jpg"));

    // A write that fails: the folder does not exist.
    state->toast = std::nullopt;
    actions.saveImage(image(images.url("/pictures/red%20fox.jpg")));
    handle->savePanels.back().done(root / "no such folder" / "fox.jpg");
    ASSERT_TRUE(imageThread.runUntil([&] { return state->toast().has_value(); }, 20s));
    EXPECT_EQ(toast(), "The image could not be saved");
}

TEST_F(SearchActionsTest, ReadingListOutsidePrivateWindowsToastsEveryTime) {
    auto actions = state->makeSearchActions(results());
    ASSERT_TRUE(actions.addToReadingList);
    // Adding the same page twice gives two entries, two toasts and two synchronization requests,
    // so nothing filters duplicates at this level. The toast is cleared each round to show that it
    // really appears again.
    for (int i = 0; i < 2; ++i) {
        state->toast = std::nullopt;
        actions.addToReadingList("Foxes", url("https://example.com/foxes"));
        EXPECT_EQ(toast(), "Added to Reading List");
    }
    EXPECT_EQ(env.readingItems.size(), 2u);
    EXPECT_EQ(env.readingItems[0], (std::pair<std::string, std::string>{"Foxes", "https://example.com/foxes"}));
    EXPECT_EQ(env.syncRequests, (std::vector<double>{4, 4}));

    auto privateWindow = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    auto privateTab = open("zododezozod://results?q=foxes", true, privateWindow);
    // In a private window the callback itself is empty, so a caller can test for its presence
    // before offering the action.
    EXPECT_FALSE(privateWindow->makeSearchActions(privateTab).addToReadingList);
}

TEST_F(SearchActionsTest, TheReadingListCommandAddsTheSelectedPage) {
    auto tab = open("https://example.com/article");
    // The title is set by hand because the command stores the tab's title together with its
    // address.
    tab->title = "An Article";
    ASSERT_TRUE(state->canPerformCommand(CommandID::addToReadingList));
    state->performCommand(CommandID::addToReadingList);
    EXPECT_EQ(env.readingItems,
              (std::vector<std::pair<std::string, std::string>>{{"An Article", "https://example.com/article"}}));
    EXPECT_EQ(toast(), "Added to Reading List");
}

TEST_F(SearchActionsTest, ActionsOfAGoneTabOrWindowDoNothing) {
    auto tab = results();
    auto actions = state->makeSearchActions(tab);
    state->closeTab(tab);
    // Closing takes the tab out of the window, but this local pointer would still keep it alive.
    // Only after the reset do the actions point at a tab that is gone.
    tab.reset();
    // Counted after the closing, so the comparison covers only what the two late actions might
    // add.
    const size_t tabCount = state->tabs().size();
    actions.open(url("https://example.com/"), OpenDisposition::newTab);
    actions.search("x", SearchKind::web);
    EXPECT_EQ(state->tabs().size(), tabCount);
}
