/*
 * Carries out a window's page and bookmark commands: finding text, opening files, saving,
 * printing, sharing, moving a tab to a new window, and importing or exporting bookmarks. Saving
 * runs as a chain of callbacks: the panel yields a path, the page yields its bytes, and
 * writeAndTell writes them and sets the toast. File panels and writers hold the window weakly, so
 * it can go while they are pending, whereas a text search keeps it alive. Bookmark import runs in
 * one go once a file is chosen: read, decode, parse, store, then show the result.
 */
#include "windows/BrowserWindowState.hpp"

#include "app/ProfileContext.hpp"
#include "base/Files.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Text.hpp"
#include "library/BookmarkStore.hpp"
#include "library/BookmarksHTML.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SafetyRules.hpp"
#include "tabs/WebPage.hpp"
#include "windows/WindowEnvironment.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quarn {

namespace {

using FileType = WindowHandle::FileType;

const std::vector<FileType> kOpenableTypes = {FileType::html,       FileType::pdf, FileType::image, FileType::plainText,
                                              FileType::webArchive, FileType::xml, FileType::json};

constexpr const char* kBookmarksExportName = "Quarn Browser Bookmarks.html";

// The file address of a path: every byte that could change how the address
// reads ("%", "?", "#", blanks, anything outside ASCII) is percent-encoded.
std::optional<Url> fileURL(const std::filesystem::path& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "file://";
    for (unsigned char c : absolute.string()) {
        // "%" is missing from this list on purpose of the encoding: a file whose name holds a
        // literal "%20" gets "%2520" and does not turn into a name with a blank.
        if (std::isalnum(c) || std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos) {
            text += static_cast<char>(c);
        } else {
            text += '%';
            // Each half of the byte picks one digit: "#" is 0x23, so 2 and 3 give "%23". The loop
            // variable must be unsigned, as a negative char would index outside the table.
            text += kHex[c >> 4];
            text += kHex[c & 0xF];
        }
    }
    return Url::parse(text);
}

// Closes a descriptor when it goes.
struct FileDescriptor {
    // A negative value means there is nothing to close, which covers a failed open. Keep one
    // object per descriptor, since a copy would close the same number again.
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The bytes of a regular file smaller than `limit`. The size is checked on
// the opened file before anything is read, and never more than `limit` bytes
// are read, so a file that grows meanwhile is refused too. Named pipes,
// devices and folders are refused without waiting on them.
std::optional<std::string> readRegularFileBelow(const std::filesystem::path& path, uintmax_t limit) {
    // O_NONBLOCK lets the open of a named pipe return without a writer at the other end, and
    // O_NOCTTY stops a terminal device from becoming the controlling terminal.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.fd < 0) return std::nullopt;
    struct stat info {};
    // fstat asks the descriptor and not the path, so the answer holds for the file being read even
    // if the path is replaced meanwhile.
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<uintmax_t>(info.st_size) >= limit) return std::nullopt;

    std::string bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[64 * 1024];
    while (bytes.size() < limit) {
        // The request shrinks near the end: with a limit of 100000 the first read asks for 65536
        // bytes and, if that is filled, the next for 34464. So `bytes` can reach the limit but not
        // pass it.
        const size_t wanted = std::min<uintmax_t>(sizeof buffer, limit - bytes.size());
        const ssize_t got = ::read(file.fd, buffer, wanted);
        // A signal interrupted the read before any data arrived, so nothing is lost by trying
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        // End of file is the only way to succeed, and the loop condition means the size is still
        // below the limit here.
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return std::nullopt;  // reached the limit
}

// Every byte is a Latin-1 character.
std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    // A lower bound only: bytes from 0x80 up take two bytes in UTF-8, for example 0xE9 becomes C3
    // A9, and the string then grows.
    out.reserve(bytes.size());
    for (unsigned char c : bytes) text::appendUtf8(out, c);
    return out;
}

// Writes `bytes` atomically and tells the outcome in the window, when it is still there.
void writeAndTell(const std::weak_ptr<BrowserWindowState>& window, const std::filesystem::path& destination,
                  const std::optional<std::string>& bytes, const char* success, const char* failure) {
    // writeAtomically gives a value that tests true on failure, hence the negation. Without bytes
    // it is not called at all, so the destination is not touched and the failure text is shown.
    const bool written = bytes && !files::writeAtomically(destination, *bytes);
    if (auto state = window.lock()) state->toast = tr(written ? success : failure);
}

void savePagePDF(const std::weak_ptr<BrowserWindowState>& window, const std::filesystem::path& destination,
                 const std::shared_ptr<WebPage>& page) {
    page->printPDF([window, destination](std::optional<std::string> data) {
        // Only a real PDF is written.
        if (data && !data->starts_with("%PDF")) data.reset();
        writeAndTell(window, destination, data, "PDF saved.", "The PDF could not be saved.");
    });
}

void savePagePNG(const std::weak_ptr<BrowserWindowState>& window, const std::filesystem::path& destination,
                 const std::shared_ptr<WebPage>& page) {
    page->snapshotPNG([window, destination](std::optional<std::string> data) {
        // Empty data counts as missing; otherwise an empty file would be written and reported as
        // saved.
        if (data && data->empty()) data.reset();
        writeAndTell(window, destination, data, "Capture saved.", "The capture could not be saved.");
    });
}

}  // namespace

// ---------------------------------------------------------------------------
// Find
// ---------------------------------------------------------------------------

void BrowserWindowState::findInPage(bool backwards) {
    // Without a tab or a query this returns before findFound is touched, so the answer of the
    // previous search stays.
    auto tab = selectedTab();
    const std::string query = findQuery();
    if (!tab || query.empty()) return;
    // The search holds the window until the engine answers.
    tab->find(query, backwards, [self = shared_from_this()](bool found) { self->findFound = found; });
}

// ---------------------------------------------------------------------------
// Opening files
// ---------------------------------------------------------------------------

void BrowserWindowState::openFile() {
    auto* handle = window();
    if (!handle) return;
    // The panel's callback must not keep the window alive; if the window is gone by then, the
    // choice is dropped.
    std::weak_ptr<BrowserWindowState> weak = weak_from_this();
    handle->chooseFilesToOpen({kOpenableTypes, true, ""}, [weak](std::vector<std::filesystem::path> files) {
        if (auto state = weak.lock()) state->openChosenFiles(files);
    });
}

void BrowserWindowState::openChosenFiles(const std::vector<std::filesystem::path>& files) {
    // Stays true until a file has really been opened, so a path that gives no address does not use
    // up the blank tab. With a blank tab and three good files, the first loads in place and the
    // other two get new tabs.
    bool first = true;
    for (const auto& file : files) {
        auto address = fileURL(file);
        if (!address) continue;
        auto selected = selectedTab();
        if (first && selected && selected->isBlank()) {
            selected->load(*address, true);
            didChange();
        } else {
            openTab(*address, true, nullptr, nullptr);
        }
        first = false;
    }
}

// ---------------------------------------------------------------------------
// Saving, printing, sharing
// ---------------------------------------------------------------------------

void BrowserWindowState::exportPage(const std::string& extension, WindowHandle::FileType type) {
    auto tab = selectedTab();
    auto page = tab ? tab->webView() : nullptr;
    if (!page) return;
    std::weak_ptr<BrowserWindowState> weak = weak_from_this();
    // Every type other than pdf is saved as PNG, so the caller has to pass an extension that fits
    // the type.
    const bool pdf = type == FileType::pdf;
    // The file is written even when the window goes meanwhile; only its toast is skipped.
    presentSavePanel(tab->displayTitle() + extension, type, [weak, page, pdf](const std::filesystem::path& path) {
        if (pdf)
            savePagePDF(weak, path, page);
        else
            savePagePNG(weak, path, page);
    });
}

void BrowserWindowState::presentSavePanel(const std::string& suggestedName, WindowHandle::FileType type,
                                          std::function<void(const std::filesystem::path&)> writer) {
    auto* handle = window();
    if (!handle) return;
    // The name is sanitized here for all callers, because exportPage builds it from the tab's
    // title, which can hold characters unfit for a file name.
    handle->chooseSaveLocation({sanitizedFileName(suggestedName), type},
                               [writer = std::move(writer)](std::optional<std::filesystem::path> path) {
                                   // No path means no location was chosen; the writer is then not
                                   // called and no toast appears.
                                   if (path) writer(*path);
                               });
}

// Saves straight to a given path without a panel. The outcome is told by the same toast as in
// exportPage, and a null page is ignored without one.
void BrowserWindowState::writePagePDF(const std::filesystem::path& destination, const std::shared_ptr<WebPage>& page) {
    if (page) savePagePDF(weak_from_this(), destination, page);
}

void BrowserWindowState::writePagePNG(const std::filesystem::path& destination, const std::shared_ptr<WebPage>& page) {
    if (page) savePagePNG(weak_from_this(), destination, page);
}

void BrowserWindowState::printPage() {
    auto tab = selectedTab();
    auto page = tab ? tab->webView() : nullptr;
    if (!page || !window()) return;
    page->showPrintDialog();
}

void BrowserWindowState::sharePage() {
    auto tab = selectedTab();
    auto* handle = window();
    if (!tab || !tab->url() || !handle) return;
    handle->showSharePicker(*tab->url());
}

// ---------------------------------------------------------------------------
// Moving a tab to a new window
// ---------------------------------------------------------------------------

void BrowserWindowState::moveTabToNewWindow(const std::shared_ptr<BrowserTab>& tab) {
    if (profile->isPrivate) return;
    auto index = indexOf(tab);
    // A window's only tab stays (detachTab would refuse it).
    if (!index || tabs().size() < 2) return;
    // A pointer of its own, so the tab stays alive and identified even if the list and its indexes
    // change during the steps below.
    auto moving = tabs()[*index];

    // The window comes first: when it cannot be opened the tab simply stays here.
    auto target = environment.openWindow(profile->profile, false);
    if (!target) return;
    // Copied before the adoption, so that it names just the tabs the new window started with and
    // not the one moved in.
    const auto initialTabs = target->tabs();

    auto detached = detachTab(moving);
    if (!detached) return;
    // Adopt before closing: the new window then still has a tab when its initial ones go.
    target->adoptTab(detached);
    for (const auto& initial : initialTabs) target->closeTab(initial);
}

// ---------------------------------------------------------------------------
// Bookmarks import and export
// ---------------------------------------------------------------------------

void BrowserWindowState::importBookmarks() {
    auto* handle = window();
    if (!handle) return;
    std::weak_ptr<BrowserWindowState> weak = weak_from_this();
    handle->chooseFilesToOpen({{FileType::html}, false, tr("Choose a bookmarks file exported from another browser (HTML).")},
                              [weak](std::vector<std::filesystem::path> files) {
                                  auto state = weak.lock();
                                  // An empty list means nothing was chosen, and front() would be
                                  // invalid on it.
                                  if (state && !files.empty()) state->importBookmarksFile(files.front());
                              });
}

void BrowserWindowState::importBookmarksFile(const std::filesystem::path& file) {
    auto bytes = readRegularFileBelow(file, kBookmarksFileLimit);
    if (!bytes) {
        toast = tr("The file could not be read.");
        return;
    }
    // Text that is not valid UTF-8 is taken as Latin-1, where any byte sequence can be converted,
    // so decoding itself cannot fail. The check runs before the move, so the bytes are still
    // intact when tested.
    const std::string text = text::isValidUtf8(*bytes) ? std::move(*bytes) : latin1ToUtf8(*bytes);

    auto nodes = parseBookmarksHTML(text);
    // Tested before the folder is made, so a file without bookmarks leaves no empty folder in the
    // store.
    if (nodes.empty()) {
        toast = tr("No bookmarks were found in this file.");
        return;
    }
    auto& store = *profile->bookmarks;
    auto folder = store.addFolder(fillFormat(tr("Imported %s"), {formatAbbreviatedDate(environment.now())}), std::nullopt);
    // If the folder could not be added, the import still goes ahead, with no folder given.
    const int64_t count = store.importNodes(nodes, folder ? std::optional(folder->id) : std::nullopt);

    // Raised after the store has changed, so whoever reads the tree because of the new number
    // finds the imported nodes.
    bookmarksRevision = bookmarksRevision() + 1;
    toast = fillFormat(tr("%d bookmarks imported."), {formatCount(count)});
    showSidebarPanel(SidebarPanel::bookmarks);
}

void BrowserWindowState::exportBookmarks() {
    // The document is made before the panel shows.
    std::string html = bookmarksHTMLDocument(profile->bookmarks->tree());
    std::weak_ptr<BrowserWindowState> weak = weak_from_this();
    // The text moves into the callback, so the file holds the bookmarks as they were when the
    // command was given, not when the panel was confirmed.
    presentSavePanel(kBookmarksExportName, FileType::html,
                     [weak, html = std::move(html)](const std::filesystem::path& path) {
                         writeAndTell(weak, path, html, "Bookmarks exported.", "The bookmarks could not be exported.");
                     });
}

void BrowserWindowState::writeBookmarksFile(const std::filesystem::path& destination, const std::string& html) {
    // The text is always present here, even if empty, so the toast depends only on whether the
    // write succeeds.
    writeAndTell(weak_from_this(), destination, html, "Bookmarks exported.", "The bookmarks could not be exported.");
}

}  // namespace quarn
