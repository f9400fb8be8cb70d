/*
 * Drives a window's page commands against fakes: find, open file, save as PDF or PNG, print,
 * share, move to a new window, and bookmark import and export. A test runs a command on state,
 * then looks up the request it left on the fake page or window handle and plays the other side by
 * calling the stored callback. So the test decides what a panel or a page answers, and when. The
 * checks then read the tabs, the toast, the bookmark tree or the bytes on disk under root.
 */
#include "windows/BrowserWindowState.hpp"

#include "base/Files.hpp"
#include "library/BookmarkStore.hpp"
#include "library/BookmarksHTML.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/BrowserTab.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

using FileType = WindowHandle::FileType;

std::string readFile(const std::filesystem::path& path) { return files::readWholeFile(path).bytes; }

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so the next line of a test can already read it. Binary mode keeps the bytes as given,
    // which the Latin-1 test relies on.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Two links inside the folder "Reading" and one beside it, so an import counts 3 links but yields
// only 2 nodes at the top level. The dates differ from entry to entry, which lets the export test
// recognise A by its own date.
const std::string kBookmarksFile =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
    "<DT><H3 ADD_DATE=\"1700000000\">Reading</H3>\n<DL><p>\n"
    "<DT><A HREF=\"https://a.example/\" ADD_DATE=\"1700000001\">A</A>\n"
    "<DT><A HREF=\"https://b.example/\" ADD_DATE=\"1700000002\">B</A>\n"
    "</DL><p>\n<DT><A HREF=\"https://c.example/\" ADD_DATE=\"1700000003\">C</A>\n</DL><p>\n";

class PageCommandTest : public CommandTest {
protected:
    // The folders and bookmarks at the root of the profile's tree, by title.
    std::vector<std::string> rootTitles() {
        // Only the top level is visited, so a nested title does not show up here. An empty result
        // means that an import left nothing behind, not even its folder.
        std::vector<std::string> out;
        for (const auto& node : context->bookmarks->tree()) out.push_back(node.bookmark.title);
        return out;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Find
// ---------------------------------------------------------------------------

TEST_F(PageCommandTest, FindNextAndPreviousSearchTheQueryAndKeepTheAnswer) {
    auto tab = open("https://a.example/");
    state->performCommand(CommandID::findInPage);
    EXPECT_TRUE(state->findVisible());
    // Showing the find bar does not search by itself. Only the next and previous commands reach
    // the page.
    EXPECT_TRUE(page(tab).finds.empty());

    // An empty query searches nothing.
    state->performCommand(CommandID::findNext);
    EXPECT_TRUE(page(tab).finds.empty());
    EXPECT_FALSE(state->findFound());

    state->findQuery = "needle";
    state->performCommand(CommandID::findNext);
    state->performCommand(CommandID::findPrevious);
    // An ASSERT, because the indexing below would run past the end if a search were missing.
    ASSERT_EQ(page(tab).finds.size(), 2u);
    EXPECT_EQ(page(tab).finds[0].text, "needle");
    EXPECT_FALSE(page(tab).finds[0].backwards);
    EXPECT_TRUE(page(tab).finds[1].backwards);

    // The result arrives later, through the callback the page was given. The second answer
    // replaces the first, so true is followed by false.
    page(tab).finds[0].done(true);
    EXPECT_EQ(state->findFound(), true);
    page(tab).finds[1].done(false);
    EXPECT_EQ(state->findFound(), false);
}

// ---------------------------------------------------------------------------
// Opening files
// ---------------------------------------------------------------------------

TEST_F(PageCommandTest, OpenFileOffersTheSevenTypesForSeveralFiles) {
    state->performCommand(CommandID::openFile);
    ASSERT_EQ(handle->openPanels.size(), 1u);
    const auto& panel = handle->openPanels[0].panel;
    EXPECT_TRUE(panel.multipleFiles);
    // Vectors compare element by element, so this fixes the order of the types as well as the set.
    EXPECT_EQ(panel.types, (std::vector<FileType>{FileType::html, FileType::pdf, FileType::image, FileType::plainText,
                                                  FileType::webArchive, FileType::xml, FileType::json}));

    // Cancelled: nothing opens.
    handle->openPanels[0].done({});
    EXPECT_TRUE(state->tabs().empty());
}

TEST_F(PageCommandTest, ChosenFilesReuseABlankTabAndTheLastEndsInFront) {
    // A tab opened without an address is the blank one that the first chosen file should take
    // over.
    state->openTab(std::nullopt, true, nullptr, nullptr);
    auto blank = state->selectedTab();
    state->performCommand(CommandID::openFile);
    handle->openPanels[0].done({"/tmp/one.html", "/tmp/two words.pdf", "/tmp/#3?.txt"});

    // Three and not four: one.html loads in the blank tab and the other two files get a tab each.
    ASSERT_EQ(state->tabs().size(), 3u);
    EXPECT_EQ(state->tabs()[0], blank);
    EXPECT_EQ(blank->url(), url("file:///tmp/one.html"));
    // Characters that would end the path are escaped, not lost.
    EXPECT_EQ(state->tabs()[1]->url()->path(), "/tmp/two%20words.pdf");
    // '#' becomes %23 and '?' becomes %3F. Left as they are, "/tmp/#3?.txt" would parse as the
    // path "/tmp/" with a fragment, and the file name would be lost.
    EXPECT_EQ(state->tabs()[2]->url()->absoluteString(), "file:///tmp/%233%3F.txt");
    EXPECT_EQ(state->selectedTabID(), state->tabs()[2]->id);
    // The second address is what the page may read. It is the file itself and not its folder.
    EXPECT_EQ(page(blank).calls.back(), "loadFile file:///tmp/one.html read file:///tmp/one.html");

    // With a page in front every file gets a new tab.
    state->openChosenFiles({"/tmp/a.html", "/tmp/b.html", "/tmp/c.html"});
    // The selected tab now shows a file, so none is reused: 3 open tabs and 3 chosen files make 6,
    // with the last file selected.
    EXPECT_EQ(state->tabs().size(), 6u);
    EXPECT_EQ(state->selectedTab()->url(), url("file:///tmp/c.html"));
}

// ---------------------------------------------------------------------------
// Saving, printing, sharing
// ---------------------------------------------------------------------------

TEST_F(PageCommandTest, SaveAsPDFProposesTheSanitizedTitleAndWritesTheData) {
    auto tab = open("https://a.example/");
    // The slash matters most: in a suggested file name it would read as a folder separator. The
    // checks below ask only for the suffix and for no slash, and leave open what replaces it.
    tab->title = "Report: 2026/Q1";
    state->performCommand(CommandID::savePageAsPDF);
    ASSERT_EQ(handle->savePanels.size(), 1u);
    EXPECT_EQ(handle->savePanels[0].panel.type, FileType::pdf);
    const std::string name = handle->savePanels[0].panel.suggestedName;
    EXPECT_TRUE(name.ends_with(".pdf")) << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;

    const auto destination = root / "report.pdf";
    // Picking a destination is what leads to the request for data. A cancelled panel makes no
    // request, as the end of the next test shows.
    handle->savePanels[0].done(destination);
    ASSERT_EQ(page(tab).pdfRequests.size(), 1u);
    page(tab).pdfRequests[0]("%PDF-1.5 data");
    EXPECT_EQ(readFile(destination), "%PDF-1.5 data");
    EXPECT_EQ(toast(), "PDF saved.");
}

TEST_F(PageCommandTest, PDFAndPNGFailuresToastAndLeaveNoFile) {
    auto tab = open("https://a.example/");
    auto pdf = tab->webView();
    // A "folder" that is a file can take nothing.
    writeFile(root / "not-a-folder", "x");
    // A path below a plain file cannot be created by any user, while a read-only folder would not
    // stop a test that runs as root.
    const auto blocked = root / "not-a-folder" / "page.pdf";

    struct Case {
        const char* name;
        std::filesystem::path destination;
        std::optional<std::string> data;
    };
    // Each case fails at a different stage: the page gives nothing, the data does not start like a
    // PDF, or the data is fine and the write fails. The last one needs a proper "%PDF" start, or
    // it would fail for the same reason as the second.
    const Case pdfCases[] = {
        {"no data", root / "none.pdf", std::nullopt},
        {"not a PDF", root / "bad.pdf", std::string("<html>")},
        {"unwritable folder", blocked, std::string("%PDF-1.5")},
    };
    for (const auto& c : pdfCases) {
        // All three cases expect the same message, so an old toast has to be cleared or it would
        // satisfy the next case.
        state->toast = std::nullopt;
        state->writePagePDF(c.destination, pdf);
        // Earlier requests stay in the list, so back() is the one this case has just made.
        page(tab).pdfRequests.back()(c.data);
        EXPECT_EQ(toast(), "The PDF could not be saved.") << c.name;
        // For the blocked path exists() returns false and does not throw, because a path below a
        // plain file counts as not found.
        EXPECT_FALSE(std::filesystem::exists(c.destination)) << c.name;
    }

    state->writePagePNG(root / "none.png", pdf);
    page(tab).pngRequests.back()(std::nullopt);
    EXPECT_EQ(toast(), "The capture could not be saved.");
    EXPECT_FALSE(std::filesystem::exists(root / "none.png"));

    state->performCommand(CommandID::capturePage);
    EXPECT_EQ(handle->savePanels.back().panel.type, FileType::png);
    EXPECT_TRUE(handle->savePanels.back().panel.suggestedName.ends_with(".png"));
    handle->savePanels.back().done(root / "shot.png");
    // The hex escape ends at 'P', which is not a hex digit, so the string is the byte 0x89
    // followed by "PNG data".
    page(tab).pngRequests.back()(std::string("\x89PNG data"));
    EXPECT_EQ(toast(), "Capture saved.");
    EXPECT_EQ(readFile(root / "shot.png"), "\x89PNG data");

    // No file is written when the panel is cancelled.
    state->performCommand(CommandID::savePageAsPDF);
    handle->savePanels.back().done(std::nullopt);
    // The 3 requests are those of the loop above. The cancelled command has added none.
    EXPECT_EQ(page(tab).pdfRequests.size(), 3u);
}

TEST_F(PageCommandTest, AWindowGoneBeforeTheDataArrivesStillGetsItsFileButNoToast) {
    auto tab = open("https://a.example/");
    auto webView = tab->webView();
    state->writePagePDF(root / "late.pdf", webView);
    // The callback is copied out first, so that it can be called after the windows have been taken
    // down.
    auto answer = page(tab).pdfRequests.back();
    for (auto& window : env.windows) window->tearDownTabs();
    env.windows.clear();
    // The test holds windows through env.windows and through state, so it lets go of both. The
    // answer then has to reach the disk with what the callback itself carries.
    state.reset();
    answer("%PDF late");
    EXPECT_EQ(readFile(root / "late.pdf"), "%PDF late");
}

TEST_F(PageCommandTest, PrintAndShareNeedTheWindow) {
    auto tab = open("https://a.example/page");
    state->performCommand(CommandID::printPage);
    EXPECT_EQ(page(tab).printDialogs, 1);
    state->performCommand(CommandID::sharePage);
    EXPECT_EQ(handle->shared, std::vector<Url>{url("https://a.example/page")});

    handle.reset();  // the window has gone
    // The state is still alive here while its handle has been released, so both commands have to
    // return without one. The print count stays at 1.
    state->performCommand(CommandID::printPage);
    state->performCommand(CommandID::sharePage);
    EXPECT_EQ(page(tab).printDialogs, 1);
}

// ---------------------------------------------------------------------------
// Moving a tab to a new window
// ---------------------------------------------------------------------------

TEST_F(PageCommandTest, AMovedTabKeepsItsWebViewInTheNewWindow) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/");
    // Kept for the comparison after the move: the new window must show this very web view, not one
    // made again from the address. Tab b is the one that moves, as it was opened last and is
    // selected.
    auto webView = b->webView();
    std::shared_ptr<BrowserWindowState> opened;
    env.windowOpener = [&](const Profile& profile, bool isPrivate) {
        EXPECT_EQ(profile.id, context->profile.id);
        EXPECT_FALSE(isPrivate);
        // The new window is built on the same context, so the moved tab stays within its profile.
        opened = makeWindow(context);
        opened->openTab(std::nullopt, true, nullptr, nullptr);  // a window starts with its own tab
        return opened;
    };
    // Cleared after the first load, so any call found after the move was caused by the move.
    page(b).calls.clear();

    state->performCommand(CommandID::moveTabToNewWindow);
    ASSERT_TRUE(opened);
    // One tab and not two: the tab the window started with has to give way to the one moved in.
    ASSERT_EQ(opened->tabs().size(), 1u);
    EXPECT_EQ(opened->tabs()[0], b);
    EXPECT_EQ(opened->selectedTabID(), b->id);
    EXPECT_EQ(b->webView(), webView);
    EXPECT_EQ(b->host.lock(), opened);
    EXPECT_TRUE(page(b).calls.empty()) << "nothing is reloaded";
    EXPECT_EQ(state->tabs(), std::vector{a});
    EXPECT_EQ(state->selectedTabID(), a->id);
}

TEST_F(PageCommandTest, ATabStaysWhenNoWindowOpens) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/");
    // Opening tabs may have asked for saves already, so the counter starts again here. Zero at the
    // end shows that the failed move changed nothing worth saving.
    env.saveRequests = 0;
    state->performCommand(CommandID::moveTabToNewWindow);
    // The window was asked for once, but this test sets no opener to supply it. The tab therefore
    // must not leave its old window before a new one exists.
    EXPECT_EQ(env.windowRequests.size(), 1u);
    EXPECT_EQ(state->tabs(), (std::vector{a, b}));
    EXPECT_EQ(state->selectedTabID(), b->id);
    EXPECT_EQ(b->host.lock(), state);
    EXPECT_TRUE(b->webView());
    EXPECT_EQ(env.saveRequests, 0);
}

TEST_F(PageCommandTest, PrivateWindowsAndLoneTabsDoNotMove) {
    auto tab = open("https://a.example/");
    // This is the only tab, and moving it would leave an empty window behind. The refusal comes
    // before any window is asked for.
    state->moveTabToNewWindow(tab);
    EXPECT_TRUE(env.windowRequests.empty());

    auto privateWindow = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    auto p1 = open("https://p.example/", true, privateWindow);
    // A second tab, so that the rule for lone tabs cannot be what stops the move. Only the window
    // being private is left as the reason.
    open("https://q.example/", true, privateWindow);
    privateWindow->moveTabToNewWindow(p1);
    EXPECT_TRUE(env.windowRequests.empty());
    EXPECT_EQ(privateWindow->tabs().size(), 2u);
}

// ---------------------------------------------------------------------------
// Bookmarks import
// ---------------------------------------------------------------------------

TEST_F(PageCommandTest, ImportPutsTheBookmarksIntoADatedFolderAndShowsThem) {
    // Hidden beforehand, so that the check below proves the import brought the sidebar back.
    state->sidebarVisible = false;
    state->performCommand(CommandID::importBookmarks);
    ASSERT_EQ(handle->openPanels.size(), 1u);
    EXPECT_EQ(handle->openPanels[0].panel.types, std::vector<FileType>{FileType::html});
    EXPECT_FALSE(handle->openPanels[0].panel.multipleFiles);
    EXPECT_EQ(handle->openPanels[0].panel.message, "Choose a bookmarks file exported from another browser (HTML).");

    writeFile(root / "bookmarks.html", kBookmarksFile);
    handle->openPanels[0].done({root / "bookmarks.html"});

    // The fake clock's wall time is 2026-01-01 (UTC).
    EXPECT_EQ(rootTitles(), std::vector<std::string>{"Imported Jan 1, 2026"});
    const auto tree = context->bookmarks->tree();
    ASSERT_EQ(tree[0].children.size(), 2u);
    EXPECT_EQ(tree[0].children[0].bookmark.title, "Reading");
    EXPECT_EQ(tree[0].children[0].children.size(), 2u);
    // Links are counted and folders are not: A and B in "Reading" plus C beside it make 3.
    EXPECT_EQ(toast(), "3 bookmarks imported.");
    // The revision goes up once for the whole import, not once for each bookmark.
    EXPECT_EQ(state->bookmarksRevision(), 1);
    EXPECT_TRUE(state->sidebarVisible());
    EXPECT_EQ(state->sidebarPanel(), SidebarPanel::bookmarks);
}

TEST_F(PageCommandTest, ImportReadsLatin1WhenTheFileIsNotUTF8) {
    // The bytes E9 and E8 are é and è in Latin-1. In UTF-8 each would have to be followed by
    // continuation bytes, and a space or an 'm' is not one, so the file cannot be taken for UTF-8.
    writeFile(root / "latin1.html", "<DL><p><DT><A HREF=\"https://cafe.example/\">Caf\xE9 cr\xE8me</A></DL>");
    state->importBookmarksFile(root / "latin1.html");
    const auto tree = context->bookmarks->tree();
    ASSERT_EQ(tree.size(), 1u);
    ASSERT_EQ(tree[0].children.size(), 1u);
    EXPECT_EQ(tree[0].children[0].bookmark.title, "Café crème");
    EXPECT_EQ(toast(), "1 bookmarks imported.");
}

TEST_F(PageCommandTest, ImportRefusesWhatItCannotOrMustNotRead) {
    // Sizes are checked before reading: a sparse file costs nothing to make.
    auto sized = [&](const char* name, uintmax_t size) {
        writeFile(root / name, "");
        std::filesystem::resize_file(root / name, size);
        return root / name;
    };
    std::filesystem::create_directory(root / "folder");
    ASSERT_EQ(::mkfifo((root / "pipe.html").c_str(), 0600), 0);

    // A file of exactly the limit is refused already, so the largest size accepted is one byte
    // less.
    const std::filesystem::path refused[] = {
        sized("limit.html", BrowserWindowState::kBookmarksFileLimit),
        sized("sixty.html", 60'000'000),
        root / "missing.html",
        root / "folder",
        root / "pipe.html",  // would wait for a writer if it were read
    };
    for (const auto& file : refused) {
        state->toast = std::nullopt;
        state->importBookmarksFile(file);
        // The message differs from the one for a file without bookmarks, so it also shows that the
        // zero-filled files were turned away and not parsed.
        EXPECT_EQ(toast(), "The file could not be read.") << file;
    }
    EXPECT_TRUE(rootTitles().empty());
    EXPECT_EQ(state->bookmarksRevision(), 0);
}

TEST_F(PageCommandTest, AFileWithoutBookmarksCreatesNoFolder) {
    // A readable file with no links has its own message. The dated folder may only be made once
    // something has been found, or an empty one would stay in the tree.
    writeFile(root / "page.html", "<html><body><p>Just a page</p></body></html>");
    state->importBookmarksFile(root / "page.html");
    EXPECT_EQ(toast(), "No bookmarks were found in this file.");
    EXPECT_TRUE(rootTitles().empty());
    EXPECT_EQ(state->bookmarksRevision(), 0);
}

// ---------------------------------------------------------------------------
// Bookmarks export
// ---------------------------------------------------------------------------

TEST_F(PageCommandTest, ExportWritesTheWholeTreeAsABookmarkFile) {
    // Nothing to export: the head, then the end of the list.
    state->performCommand(CommandID::exportBookmarks);
    ASSERT_EQ(handle->savePanels.size(), 1u);
    EXPECT_EQ(handle->savePanels[0].panel.suggestedName, "Quarn Browser Bookmarks.html");
    EXPECT_EQ(handle->savePanels[0].panel.type, FileType::html);
    handle->savePanels[0].done(root / "empty.html");
    // An empty tree still gives a complete document and counts as a success.
    EXPECT_EQ(readFile(root / "empty.html"), std::string(kBookmarksHTMLHead) + "</DL><p>\n");
    EXPECT_EQ(toast(), "Bookmarks exported.");

    // An imported file goes out again as the same tree.
    writeFile(root / "in.html", kBookmarksFile);
    state->importBookmarksFile(root / "in.html");
    state->performCommand(CommandID::exportBookmarks);
    handle->savePanels.back().done(root / "out.html");
    const auto exported = readFile(root / "out.html");
    // The import put everything into a dated folder, so the output has one more level than
    // kBookmarksFile. It is therefore compared with the document made from the tree, not with the
    // input.
    EXPECT_EQ(exported, bookmarksHTMLDocument(context->bookmarks->tree()));
    // Looks for one literal entry as well, since the comparison above would still pass if the
    // generator itself dropped the date.
    EXPECT_NE(exported.find("<DT><A HREF=\"https://a.example/\" ADD_DATE=\"1700000001\">A</A>"), std::string::npos);

    writeFile(root / "file", "x");
    state->writeBookmarksFile(root / "file" / "out.html", exported);
    EXPECT_EQ(toast(), "The bookmarks could not be exported.");
}
