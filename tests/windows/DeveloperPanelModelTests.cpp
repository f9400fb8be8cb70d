/*
 * Drives a DeveloperPanelModel against a fake tab, page and window, with the test deciding when
 * each script reply or save choice arrives. A refresh first asks the page for metadata and, once
 * that is answered, for the source; the constructor starts the first one. Replies can be given in
 * any order, which lets the tests show that outdated ones and those for a destroyed model are
 * dropped. Export and save open a save panel and write only after its callback receives a path.
 */
#include "windows/presenters/DeveloperPanelModel.hpp"

#include "support/ScratchFolder.hpp"
#include "support/tabs/FakeEngineEnvironment.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "support/tabs/TestProfiles.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/presenters/DeveloperPanelContent.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quarn;
using namespace quarn::test;

namespace {

// Encodes the reply with PageMetadata's own toJson, so it has the form the struct itself writes
// and need not be spelled out by hand.
std::string metadataJson(const std::string& title, std::vector<PageMetadata::Resource> resources = {}) {
    PageMetadata m;
    m.title = title;
    m.resources = std::move(resources);
    return m.toJson().dump();
}

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison or a JSON parse error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The member order matters: profiles uses the platform's clock, and the tab is created from
// profiles, environment and platform. Members are destroyed in reverse order, so the tab member
// goes before the things it was built from.
class DeveloperPanelModelTest : public ::testing::Test {
protected:
    FakeTabPlatform platform;
    FakeEngineEnvironment environment;
    TestProfiles profiles{platform.clock};
    std::shared_ptr<BrowserTab> tab = BrowserTab::create(profiles.persistent, environment, platform);
    ScratchFolder folder{"quarn-developer-panel"};

    // The address is set before a test creates its model, so it doesn't count as a page change
    // there. The web view must exist before page() is used, because page() dereferences the
    // platform's last page.
    void SetUp() override {
        tab->url = *Url::parse("https://www.example.com/a");
        tab->ensureWebView();
    }
    FakeWebPage& page() { return *platform.lastPage(); }
    // The page-script requests not answered yet, oldest first.
    std::vector<FakeWebPage::ScriptRequest*> pending() {
        // A request counts as pending while its callback is set. The list is rebuilt on each call,
        // so positions shift as soon as a request is answered.
        std::vector<FakeWebPage::ScriptRequest*> out;
        for (auto& request : page().scripts)
            if (request.done) out.push_back(&request);
        return out;
    }
    // Answers the oldest pending request.
    void answer(size_t index, std::optional<std::string> result) {
        // The index counts pending requests only, with 0 as the oldest. at() throws if there is no
        // such request, instead of calling through a bad pointer.
        auto* request = pending().at(index);
        // The callback is moved out and its slot cleared before the call, because the callback may
        // issue the next script request. That adds to the page's list while this request would
        // still be in use, and it would still count as pending.
        auto done = std::move(request->done);
        request->done = nullptr;
        done(std::move(result));
    }
};

}  // namespace

// Follows one full refresh, then a second one that fails. Loading ends only with the second reply,
// although the metadata is available after the first.
TEST_F(DeveloperPanelModelTest, RefreshReadsMetadataThenTheSource) {
    DeveloperPanelModel model(tab);
    EXPECT_TRUE(model.loading());
    EXPECT_EQ(model.content(), DeveloperPanelModel::Content::progress);
    ASSERT_EQ(pending().size(), 1u);
    answer(0, metadataJson("First"));
    ASSERT_TRUE(model.metadata());
    EXPECT_EQ(model.metadata()->title, "First");
    EXPECT_TRUE(model.loading()) << "until the source has answered too";
    ASSERT_EQ(pending().size(), 1u);
    EXPECT_EQ(pending()[0]->source, DeveloperPanelContent::sourceScript);
    // With the 13 characters of the two tags the page has 400,014 characters, so the shown source
    // is cut and ends with the note.
    answer(0, "<html>" + std::string(400'001, 'x') + "</html>");
    EXPECT_FALSE(model.loading());
    EXPECT_TRUE(model.source().ends_with("use Save to get the whole document. -->"));

    // A later refresh keeps the earlier values on screen until new ones arrive.
    model.refresh();
    EXPECT_EQ(model.content(), DeveloperPanelModel::Content::section);
    EXPECT_EQ(model.metadata()->title, "First");
    answer(0, "not json");
    EXPECT_FALSE(model.metadata()) << "an undecodable result is no metadata";
    // The source is requested even after metadata that can't be decoded, so there is still a
    // request to answer. No result replaces the long source with an empty one.
    answer(0, std::nullopt);
    EXPECT_EQ(model.source(), "");
}

TEST_F(DeveloperPanelModelTest, ASlowRefreshOfThePreviousPageNeverOverwritesTheCurrentOne) {
    DeveloperPanelModel model(tab);
    // The tab moves to another page while the first read is under way.
    tab->url = *Url::parse("https://www.example.com/b");
    // The address change started a second refresh by itself. Page A's request is now at index 0
    // and page B's at index 1.
    ASSERT_EQ(pending().size(), 2u);
    // Answering B's metadata appends B's source request behind A's, so index 1 is used twice for
    // two different requests.
    answer(1, metadataJson("Page B"));
    answer(1, "<html>B</html>");
    EXPECT_EQ(model.metadata()->title, "Page B");
    EXPECT_FALSE(model.loading());

    // Page A's replies come last and are dropped.
    answer(0, metadataJson("Page A"));
    EXPECT_TRUE(pending().empty()) << "no source read follows a stale metadata reply";
    EXPECT_EQ(model.metadata()->title, "Page B");
    EXPECT_EQ(model.source(), "<html>B</html>");

    // Two refreshes of the same page: only the newer one stores.
    model.refresh();
    model.refresh();
    // Again the newer request is answered first. Its source request goes to the end, which leaves
    // the older refresh at index 0 for the next line.
    answer(1, metadataJson("Newer"));
    answer(0, metadataJson("Older"));
    EXPECT_EQ(model.metadata()->title, "Newer");
}

// Two metadata requests are open when the model is destroyed, one from the constructor and one
// from refresh(). Neither late reply may start a source request, so nothing is pending at the end.
TEST_F(DeveloperPanelModelTest, RepliesAfterThePanelIsGoneAreDropped) {
    auto model = std::make_unique<DeveloperPanelModel>(tab);
    model->refresh();
    model.reset();
    answer(0, metadataJson("late"));
    answer(0, metadataJson("later"));  // must not touch the freed model
    EXPECT_TRUE(pending().empty());
}

TEST_F(DeveloperPanelModelTest, ContentAndSections) {
    DeveloperPanelModel model(tab);
    answer(0, metadataJson("T"));
    answer(0, "");
    // The section is stored as a plain number, so it can hold values without a section. Both 7 and
    // -1 fall back to the source section.
    for (auto [value, shown] : std::vector<std::pair<int, DeveloperPanelModel::Section>>{
             {0, DeveloperPanelModel::Section::metadata},
             {1, DeveloperPanelModel::Section::links},
             {2, DeveloperPanelModel::Section::resources},
             {3, DeveloperPanelModel::Section::source},
             {7, DeveloperPanelModel::Section::source},
             {-1, DeveloperPanelModel::Section::source}}) {
        model.section = value;
        EXPECT_EQ(model.shownSection(), shown) << value;
    }
    // Without a web view the panel reports no page, even though metadata has already been loaded.
    tab->tearDownWebView();
    EXPECT_EQ(model.content(), DeveloperPanelModel::Content::noPage);
}

TEST_F(DeveloperPanelModelTest, ExportWritesTheEntriesInPageOrder) {
    PageMetadata::Resource late{"https://www.example.com/late.js", "script", 5, 90, 100, "h2"};
    PageMetadata::Resource early{"https://www.example.com/early.css", "link", 3, 10, 0, ""};
    DeveloperPanelModel model(tab);
    // The entry called late is given first and has the larger numbers, so an export sorted by
    // start would swap the two.
    answer(0, metadataJson("T", {late, early}));
    answer(0, "");

    FakeWindowHandle window;
    model.exportResourceTiming(&window, *parseISO8601("2025-03-01T14:05:09Z"));
    ASSERT_EQ(window.savePanels.size(), 1u);
    EXPECT_EQ(window.savePanels[0].panel.suggestedName, "www.example.com-resources.json");
    EXPECT_EQ(window.savePanels[0].panel.type, WindowHandle::FileType::json);
    // Plays the user's choice of a path. The file is written within this call, since it is read
    // back right after.
    window.savePanels[0].done(folder / "timing.json");
    const Json written = Json::parse(readFile(folder / "timing.json"));
    EXPECT_EQ(written["page"], "https://www.example.com/a");
    EXPECT_EQ(written["entries"][0]["url"], late.name);
    EXPECT_EQ(written["entries"][1]["url"], early.name);

    // Cancelling writes nothing; no window shows nothing.
    model.exportResourceTiming(&window, Date{});
    window.savePanels[1].done(std::nullopt);
    model.exportResourceTiming(nullptr, Date{});
    // The cancelled export opened the second panel. The call without a window must not add a
    // third.
    EXPECT_EQ(window.savePanels.size(), 2u);
}

// Saving doesn't reuse the shown source, which may be cut. It opens the panel, then runs the
// source script again, then writes the reply to the chosen path.
TEST_F(DeveloperPanelModelTest, SaveReadsTheWholePageAgainAfterTheChoice) {
    DeveloperPanelModel model(tab);
    answer(0, metadataJson("T"));
    // One character over the display limit, so the shown source differs from the page. Writing the
    // shown text would therefore be noticed.
    const std::string whole = std::string(400'001, 'y');
    answer(0, whole);
    ASSERT_NE(model.source(), whole);

    FakeWindowHandle window;
    model.saveSource(&window);
    ASSERT_EQ(window.savePanels.size(), 1u);
    EXPECT_EQ(window.savePanels[0].panel.suggestedName, "www.example.com.html");
    EXPECT_EQ(window.savePanels[0].panel.type, WindowHandle::FileType::html);
    EXPECT_TRUE(pending().empty()) << "nothing is read before the user chose";
    window.savePanels[0].done(folder / "page.html");
    ASSERT_EQ(pending().size(), 1u);
    EXPECT_EQ(pending()[0]->source, DeveloperPanelContent::sourceScript);
    // This reply differs from the first read, which proves that the file gets the new text and not
    // a copy kept from before.
    answer(0, whole + "changed");
    EXPECT_EQ(readFile(folder / "page.html"), whole + "changed");
    EXPECT_NE(model.source(), whole + "changed") << "the shown source stays";
}
