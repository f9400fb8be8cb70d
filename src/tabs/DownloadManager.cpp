/*
 * Runs downloads from the engine's first report to the stored record. A tracked task gets an item
 * and this manager as its delegate; the engine then asks for a destination, reports progress and
 * ends in a finish or a failure, and each report finds its item through the task the item holds.
 * Dropping that task is what ends the connection, so later reports change nothing. An item's state
 * is set before its task is cancelled, because the report that follows is judged by it. A download
 * that replaces a file writes to a partial file beside it, renamed over the old one at the end.
 */
#include "tabs/DownloadManager.hpp"

#include "app/FileLauncher.hpp"
#include "base/Files.hpp"
#include "base/I18n.hpp"
#include "base/Url.hpp"
#include "tabs/DownloadOrigin.hpp"
#include "tabs/DownloadPrompts.hpp"
#include "tabs/DownloadRisk.hpp"
#include "tabs/SafetyRules.hpp"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <expected>
#include <system_error>

namespace quarn {

namespace {

using Kind = DownloadItem::State::Kind;
namespace fs = std::filesystem;

constexpr int kLastNumber = 9999;
constexpr int kPartialFileAttempts = 16;

// A paused download counts as unfinished: cancelItem still acts on it and clearFinished keeps it.
bool isRunningOrPaused(const DownloadItem& item) { return item.is(Kind::inProgress) || item.is(Kind::paused); }

// Gives an empty string for a missing or unparsable address, which track takes as the sign to try
// the next source.
std::string hostOf(const std::optional<std::string>& address) {
    if (!address) return {};
    auto url = Url::parse(*address);
    return url ? url->host() : std::string();
}

// Creates an empty file at `path`, failing when anything is there already.
std::error_code createExclusively(const fs::path& path) {
    // O_EXCL makes the check and the creation one step, and it also refuses a symbolic link, even
    // a dangling one. The umask narrows the 0666.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return {errno, std::generic_category()};
    ::close(fd);
    // The empty file stays behind as the claim on the name until the engine writes to that path.
    return {};
}

// Creates an empty file named `name` in `folder`, or "base (2).ext" up to
// "base (9999).ext" when that name is taken. The file is created exclusively,
// so a name taken in the meantime by another program (or another download) is
// never reused; anything that exists, a folder too, counts as taken.
std::expected<fs::path, std::error_code> createUniqueFile(const fs::path& folder, const std::string& name) {
    files::createFolders(folder);
    const std::string extension(pathExtension(name));
    // For "report.pdf" the extension is "pdf" and the base is the first 10 - 3 - 1 = 6 characters,
    // so the second try is "report (2).pdf". A name without an extension gets the number at its
    // end.
    const std::string base = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    for (int number = 1; number <= kLastNumber; ++number) {
        fs::path candidate = folder / name;
        if (number > 1)
            candidate = folder / (base + " (" + std::to_string(number) + ")" + (extension.empty() ? "" : "." + extension));
        std::error_code error = createExclusively(candidate);
        if (!error) return candidate;
        // Only a taken name is worth another number. An error such as a missing permission would
        // come back for each candidate, so it ends the search at once.
        if (error != std::errc::file_exists) return std::unexpected(error);
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// Creates a hidden, empty file beside `target` for a download that replaces
// it: ".<name>.<random>.part", with the name cut so that the whole stays
// within the usual 255-byte limit of a file name.
std::expected<fs::path, std::error_code> createPartialFile(const fs::path& target) {
    constexpr size_t kLongestName = 200;
    std::string name = target.filename().string();
    if (name.size() > kLongestName) {
        // name[cut] is the first byte to be dropped. If a three-byte character fills bytes 199 to
        // 201, byte 200 is a continuation byte, so cut moves back to 199 and the whole character
        // goes. The longest result is 1 + 200 + 1 + 8 + 5 = 215 bytes.
        size_t cut = kLongestName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
        name.resize(cut);
    }
    for (int attempt = 0; attempt < kPartialFileAttempts; ++attempt) {
        // The file has to be in the target's own folder, because the final rename cannot cross
        // file systems.
        const fs::path candidate =
            target.parent_path() / ("." + name + "." + Uuid::random().toString().substr(0, 8) + ".part");
        std::error_code error = createExclusively(candidate);
        if (!error) return candidate;
        if (error != std::errc::file_exists) return std::unexpected(error);
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

constexpr Scheduler::Duration kOriginRewriteDelay{1000};

void removeFile(const fs::path& path) {
    // The error_code overload does not throw for a file that is already gone or cannot be deleted;
    // the failure is dropped.
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Removes what the engine wrote for a replacing download that did not finish.
// The path stays known, so that the replaced file is never taken for the
// download's own.
void removePartialFile(const DownloadItem& item) {
    if (item.partialFile) removeFile(*item.partialFile);
}

// The file a cancelled download leaves behind: the partial file of a
// replacing download (the replaced file stays), else the destination itself.
void removeWrittenFile(const DownloadItem& item) {
    // While a partial file is recorded, the destination names the user's old file and must not be
    // deleted.
    if (item.partialFile)
        removePartialFile(item);
    else if (item.destination())
        removeFile(*item.destination());
}

// Marks a finished file as downloaded from the web (the freedesktop.org
// attributes), without the user name and password of the addresses.
void writeOriginAttributes(const fs::path& file, const std::optional<std::string>& origin,
                           const std::optional<std::string>& referrer) {
    auto put = [&](const char* name, const std::optional<std::string>& address) {
        if (!address) return;
        auto url = Url::parse(*address);
        if (!url) return;
        // The user name and password are cut from the address before it is written. The flags
        // value 0 creates the attribute or replaces an existing one, which the second, delayed
        // write relies on. The result is not checked, so a file system without extended attributes
        // just leaves the file unmarked.
        const std::string value = url->withoutUserInfo().absoluteString();
        ::setxattr(file.c_str(), name, value.data(), value.size(), 0);
    };
    put("user.xdg.origin.url", origin);
    put("user.xdg.referrer.url", referrer);
}

}  // namespace

// Rebuilds the list of past downloads from the stored records. Private downloads are never stored,
// hence the false, and a failure keeps no message, so each unsuccessful record comes back as
// "Interrupted". The risk is worked out again from the file name. Restored items have no task, so
// no engine report can reach them.
DownloadManager::DownloadManager(std::optional<fs::path> recordsFile, Scheduler& scheduler,
                                 std::shared_ptr<DownloadPrompts> prompts, std::shared_ptr<FileLauncher> launcher)
    : scheduler_(scheduler), prompts_(std::move(prompts)), launcher_(std::move(launcher)),
      records_(std::move(recordsFile), Records{}) {
    std::vector<ItemPtr> restored;
    for (const auto& record : records_.cached()) {
        auto item = std::make_shared<DownloadItem>(record.id, record.sourceHost, false, record.date);
        item->filename = record.filename;
        item->destination = fs::path(record.path);
        item->state = record.succeeded ? DownloadItem::State::finished()
                                       : DownloadItem::State::failed(tr("Interrupted"));
        item->fraction = record.succeeded ? 1.0 : 0.0;
        item->risk = downloadRisk(record.filename);
        restored.push_back(std::move(item));
    }
    items = std::move(restored);
}

// The tasks may live on in the engine and hold a plain pointer to this manager, so it is taken out
// of each one that is still attached.
DownloadManager::~DownloadManager() {
    for (const auto& item : items())
        if (item->download) item->download->setDelegate(nullptr);
}

// An empty HOME counts as unset. The fallbacks are the system's temporary folder and, if that
// cannot be found, /tmp.
fs::path DownloadManager::defaultDestinationDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / "Downloads";
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : temporary;
}

void DownloadManager::track(std::shared_ptr<DownloadTask> download, std::weak_ptr<DownloadOrigin> originWebView,
                            bool isPrivate) {
    // A task that already has an item is ignored, so tracking it twice adds no second entry.
    if (!download || itemFor(*download)) return;
    download->setDelegate(this);

    std::optional<std::string> requestAddress = download->originalRequestURL();
    std::optional<std::string> viewAddress;
    if (auto view = originWebView.lock()) viewAddress = view->currentAddress();
    std::string sourceHost = hostOf(requestAddress);
    // The page's host stands in when the request has no usable one. With neither, the host stays
    // empty and open speaks of an unknown site.
    if (sourceHost.empty()) sourceHost = hostOf(viewAddress);

    auto item = std::make_shared<DownloadItem>(Uuid::random(), sourceHost, isPrivate, std::chrono::system_clock::now());
    item->filename = tr("Preparing…");
    item->download = std::move(download);
    item->originWebView = std::move(originWebView);
    item->originURL = requestAddress;
    item->referrerURL = viewAddress;

    std::vector<ItemPtr> list = items();
    // The newest download goes first; storeRecords counts from the front, so its limit drops the
    // oldest ones.
    list.insert(list.begin(), item);
    items = std::move(list);
    startCounter = startCounter() + 1;
}

// ---------------------------------------------------------------------------
// The engine's reports
// ---------------------------------------------------------------------------

void DownloadManager::decideDestination(DownloadTask& task, int64_t expectedContentLength,
                                        const std::string& suggestedFilename,
                                        std::function<void(std::optional<fs::path>)> answer) {
    // Every path from here calls answer once, the dialog's path when its callback runs. An empty
    // answer means that there is nowhere to write, as for a task without an item.
    ItemPtr item = itemFor(task);
    if (!item) {
        answer(std::nullopt);
        return;
    }
    const std::string name = sanitizedFileName(suggestedFilename);
    item->filename = name;
    item->risk = downloadRisk(name);
    item->bytesExpected = expectedContentLength;

    // A resumed download goes on writing the file it started.
    if (item->destination() && (item->resumeData || item->is(Kind::inProgress)) && item->fraction() > 0) {
        // resume clears the resume data but leaves the fraction, so a download paused at 0.4
        // arrives here in progress with 0.4 and gets its old file back. A new download has the
        // fraction 0 and goes on to choose one.
        answer(item->partialFile.value_or(*item->destination()));
        return;
    }

    if (askWhereToSave() && prompts_->hasPresentingWindow()) {
        // The dialog may outlast the manager, the item and the task, so the callback holds all
        // three weakly and uses this only after alive has been checked.
        std::weak_ptr<bool> alive = alive_;
        std::weak_ptr<DownloadItem> weakItem = item;
        std::weak_ptr<DownloadTask> weakTask = item->download;
        prompts_->chooseSaveLocation(
            name, destinationDirectory(),
            [this, alive, weakItem, weakTask, answer = std::move(answer)](std::optional<fs::path> chosen) {
                auto item = weakItem.lock();
                auto task = weakTask.lock();
                // Cancelled or removed while the dialog was open: touch no file.
                if (!alive.lock() || !item || !task || item->download != task || !item->is(Kind::inProgress)) {
                    answer(std::nullopt);
                    return;
                }
                // No chosen path means that the dialog was dismissed, which settleDestination
                // turns into a cancelled download.
                if (chosen)
                    settleChosenDestination(*item, *chosen, answer);
                else
                    settleDestination(*item, std::nullopt, answer);
            });
        return;
    }

    // The name is claimed on disk before the engine is told, so two downloads of the same name
    // that start together get different files.
    auto created = createUniqueFile(destinationDirectory(), name);
    // Never fall back to a name that exists: the download fails instead.
    if (!created) return failToCreate(*item, name, created.error(), answer);
    settleDestination(*item, *created, answer);
}

void DownloadManager::settleChosenDestination(DownloadItem& item, const fs::path& chosen,
                                              const std::function<void(std::optional<fs::path>)>& answer) {
    // A free name is taken at once, like an automatic one.
    std::error_code error = createExclusively(chosen);
    // Any error other than a taken name, such as a folder that cannot be written to, falls through
    // to failToCreate below.
    if (!error) return settleDestination(item, chosen, answer);
    if (error == std::errc::file_exists) {
        // The user agreed to replace what is there, but only with a complete
        // download: the engine writes beside it until then.
        auto partial = createPartialFile(chosen);
        if (partial) {
            // The item shows the file the user chose while the engine is given the partial one.
            // Both paths must be recorded before the answer, since the engine may then report the
            // file as created.
            item.partialFile = *partial;
            item.destination = chosen;
            item.filename = chosen.filename().string();
            answer(*partial);
            return;
        }
        error = partial.error();
    }
    failToCreate(item, chosen.filename().string(), error, answer);
}

void DownloadManager::failToCreate(DownloadItem& item, const std::string& name, std::error_code error,
                                   const std::function<void(std::optional<fs::path>)>& answer) {
    // The task is dropped before the answer, so a failure the engine reports for the refused
    // download finds no item and cannot overwrite this message.
    item.state = DownloadItem::State::failed(trFormat("Could not create “%s”: %s", {name, error.message()}));
    dropDownload(item);
    answer(std::nullopt);
    storeRecords();
}

void DownloadManager::settleDestination(DownloadItem& item, std::optional<fs::path> destination,
                                        const std::function<void(std::optional<fs::path>)>& answer) {
    if (!destination) {
        item.state = DownloadItem::State::cancelled();
        answer(std::nullopt);
        return;
    }
    // The item is up to date before the engine hears the answer and can start to write.
    item.destination = *destination;
    item.filename = destination->filename().string();
    answer(*destination);
}

void DownloadManager::downloadCreatedDestination(DownloadTask& task, const fs::path& destination) {
    ItemPtr item = itemFor(task);
    if (!item) return;
    // A replacing download shows the file it will replace, not its partial file.
    if (item->partialFile && destination == *item->partialFile) return;
    item->destination = destination;
}

void DownloadManager::downloadProgressed(DownloadTask& task, double fraction, int64_t completedUnits,
                                         int64_t totalUnits) {
    // The item is looked up now, while the task reference is valid; the posted closure carries
    // only plain values and a weak pointer, so it does not keep a removed item alive.
    ItemPtr item = itemFor(task);
    if (!item) return;
    // Applied later, like every engine notification; a report that arrives
    // after a pause, cancel or finish changes nothing.
    scheduler_.post([weakItem = std::weak_ptr<DownloadItem>(item), fraction, completedUnits, totalUnits] {
        auto item = weakItem.lock();
        if (!item || !item->is(Kind::inProgress)) return;
        item->fraction = fraction;
        item->bytesReceived = completedUnits;
        item->bytesExpected = totalUnits;
    });
}

// Completes a download in a fixed order: move the partial file into place, set the state, let go
// of the task, mark the file, store the records. The marking must follow the rename, because until
// then the destination is still the old file.
void DownloadManager::downloadDidFinish(DownloadTask& task) {
    ItemPtr item = itemFor(task);
    if (!item) return;
    if (item->is(Kind::cancelled)) {
        removeWrittenFile(*item);
        dropDownload(*item);
        return;
    }
    if (item->partialFile && item->destination()) {
        // rename replaces the old file in one step, so there is no moment without a file at the
        // destination. On failure errno is read first, as deleting the partial file could change
        // it, and the old file stays.
        if (::rename(item->partialFile->c_str(), item->destination()->c_str()) != 0) {
            const std::error_code error(errno, std::generic_category());
            removePartialFile(*item);
            item->state = DownloadItem::State::failed(
                trFormat("Could not replace “%s”: %s", {item->filename(), error.message()}));
            dropDownload(*item);
            storeRecords();
            return;
        }
        // From here on the destination is the download's own file.
        item->partialFile.reset();
    }
    item->state = DownloadItem::State::finished();
    item->fraction = 1.0;
    dropDownload(*item);
    if (item->destination()) {
        const fs::path file = *item->destination();
        writeOriginAttributes(file, item->originURL, item->referrerURL);
        // The engine marks the file with its own origin attribute, the address
        // as requested (user name and password included), from a background
        // write that can land after ours: write ours again once it has.
        scheduler_.after(kOriginRewriteDelay, [alive = std::weak_ptr<bool>(alive_), file, origin = item->originURL,
                                               referrer = item->referrerURL] {
            // The file may have been moved or deleted during the delay; then nothing is written.
            std::error_code error;
            if (alive.lock() && fs::is_regular_file(file, error)) writeOriginAttributes(file, origin, referrer);
        });
    }
    storeRecords();
}

void DownloadManager::downloadDidFail(DownloadTask& task, bool cancelled, const std::string& description,
                                      std::optional<std::string> resumeData) {
    ItemPtr item = itemFor(task);
    if (!item) return;
    // The data is kept for any outcome, but canResume also asks for the paused state, so a failed
    // item is not offered for resuming.
    item->resumeData = std::move(resumeData);
    // A paused download may go on writing its partial file.
    if (item->is(Kind::paused) || item->is(Kind::cancelled)) {
        dropDownload(*item);
        return;
    }
    // Only a partial file is deleted here. A failed download that wrote straight to its
    // destination leaves what it has written there.
    item->state = cancelled ? DownloadItem::State::cancelled() : DownloadItem::State::failed(description);
    removePartialFile(*item);
    dropDownload(*item);
    storeRecords();
}

// ---------------------------------------------------------------------------
// What the views offer
// ---------------------------------------------------------------------------

void DownloadManager::pause(const ItemPtr& item) {
    if (!item || !item->is(Kind::inProgress) || !item->download) return;
    // The state must change before the task is cancelled: downloadDidFail then sees a paused item,
    // keeps its partial file and does not mark it as failed.
    item->state = DownloadItem::State::paused();
    std::shared_ptr<DownloadTask> task = item->download;
    task->cancelProducingResumeData(
        [scheduler = &scheduler_, weakItem = std::weak_ptr<DownloadItem>(item)](std::optional<std::string> data) {
            scheduler->post([weakItem, data = std::move(data)] {
                auto item = weakItem.lock();
                if (!item) return;
                if (data) {
                    // Once this is set, canResume can become true; until then the item is paused
                    // but cannot be resumed.
                    item->resumeData = data;
                } else if (item->is(Kind::paused)) {
                    item->state = DownloadItem::State::failed(tr("This server does not support resuming."));
                    removePartialFile(*item);
                }
            });
        });
}

void DownloadManager::resume(const ItemPtr& item) {
    if (!item || !item->canResume()) return;
    auto origin = item->originWebView.lock();
    // canResume has just checked that the web view exists and that there is resume data, so both
    // can be dereferenced.
    origin->resumeDownload(*item->resumeData, [this, alive = std::weak_ptr<bool>(alive_),
                                               weakItem = std::weak_ptr<DownloadItem>(item)](
                                                  std::shared_ptr<DownloadTask> task) {
        // The engine could not start over. The item stays paused with its data, so resuming can be
        // tried again.
        if (!task) return;
        auto item = weakItem.lock();
        // Cancelled or forgotten while the engine was starting over.
        if (!alive.lock() || !item || !item->is(Kind::paused)) {
            task->cancel();
            return;
        }
        // The new task takes the old one's place in the item, so itemFor finds it from now on.
        // Destination, partial file and fraction stay as they are, and decideDestination uses them
        // to go on with the same file.
        task->setDelegate(this);
        item->download = std::move(task);
        item->resumeData.reset();
        item->state = DownloadItem::State::inProgress();
    });
}

void DownloadManager::cancel(const ItemPtr& item) {
    if (item) cancelItem(*item);
}

void DownloadManager::cancelItem(DownloadItem& item) {
    if (!isRunningOrPaused(item)) return;
    const bool wasPaused = item.is(Kind::paused);
    // Set before the task is cancelled, so that a failure reported from inside cancel finds a
    // cancelled item and only drops the task. The local task pointer keeps the task alive if that
    // happens.
    item.state = DownloadItem::State::cancelled();
    item.resumeData.reset();
    // A paused download was cancelled when it was paused.
    if (std::shared_ptr<DownloadTask> task = item.download; task && !wasPaused) task->cancel();
    removeWrittenFile(item);
    dropDownload(item);
}

void DownloadManager::remove(const ItemPtr& item) {
    if (!item) return;
    // This does nothing for an item that has already ended, so removing a finished download from
    // the list leaves its file on disk.
    cancelItem(*item);
    std::vector<ItemPtr> list = items();
    std::erase_if(list, [&](const ItemPtr& other) { return other->id == item->id; });
    items = std::move(list);
    storeRecords();
}

void DownloadManager::clearFinished() {
    std::vector<ItemPtr> list = items();
    // Failed and cancelled items go as well; only running and paused ones stay.
    std::erase_if(list, [](const ItemPtr& item) { return !isRunningOrPaused(*item); });
    items = std::move(list);
    storeRecords();
}

void DownloadManager::discardPrivateDownloads() {
    // Cancelling comes first, since it deletes the unfinished files. The records need no rewrite,
    // as private items are not in them.
    for (const auto& item : items())
        if (item->isPrivate) cancelItem(*item);
    std::vector<ItemPtr> list = items();
    std::erase_if(list, [](const ItemPtr& item) { return item->isPrivate; });
    items = std::move(list);
}

void DownloadManager::reveal(const ItemPtr& item) {
    if (!item || !item->fileExists()) return;
    // fileExists is false without a destination, so the dereference holds.
    launcher_->reveal(*item->destination());
}

// Opens finished files only. A file whose risk is executable needs the user's consent first; the
// callback has its own copies of the launcher and the path, so it works even if the item is
// removed while the question is open.
void DownloadManager::open(const ItemPtr& item) {
    if (!item || !item->is(Kind::finished) || !item->fileExists()) return;
    const fs::path file = *item->destination();
    if (item->risk() != DownloadRisk::executable) {
        launcher_->open(file);
        return;
    }
    const std::string site = item->sourceHost.empty() ? tr("an unknown site") : item->sourceHost;
    prompts_->confirmOpening(
        trFormat("“%s” can run code on your computer", {item->filename()}),
        trFormat("It was downloaded from %s. Open it only if you trust this source.", {site}),
        [launcher = launcher_, file](bool open) {
            if (open) launcher->open(file);
        });
}

double DownloadManager::overallProgress() const {
    double sum = 0;
    size_t running = 0;
    for (const auto& item : items()) {
        if (!item->is(Kind::inProgress)) continue;
        sum += item->fraction();
        ++running;
    }
    // The plain mean of the running downloads, whatever their sizes: 0.2 and 0.6 give 0.4. Paused
    // ones do not count, and with none running the result is 0 instead of a division by zero.
    return running == 0 ? 0.0 : sum / static_cast<double>(running);
}

size_t DownloadManager::activeDownloadCount() const {
    return std::ranges::count_if(items(), [](const ItemPtr& item) { return item->is(Kind::inProgress); });
}

// ---------------------------------------------------------------------------

DownloadManager::ItemPtr DownloadManager::itemFor(const DownloadTask& task) const {
    // Tasks are compared by address. Null means that the task was never tracked or has been
    // dropped, and the report handlers then do nothing more.
    for (const auto& item : items())
        if (item->download.get() == &task) return item;
    return nullptr;
}

// Detaches the manager before releasing the task, which others may still hold. Calling it again is
// harmless, as is calling it for an item without a task.
void DownloadManager::dropDownload(DownloadItem& item) {
    if (!item.download) return;
    item.download->setDelegate(nullptr);
    item.download.reset();
}

void DownloadManager::storeRecords() {
    Records stored;
    size_t kept = 0;
    for (const auto& item : items()) {
        if (kept == kMaxStoredRecords) break;
        // Running, paused and cancelled downloads are left out, so they do not come back after a
        // restart.
        if (item->isPrivate || !(item->is(Kind::finished) || item->is(Kind::failed))) continue;
        ++kept;
        if (!item->destination()) continue;
        // The last field tells finished from failed; the failure's message is not stored.
        stored.push_back({item->id, item->filename(), item->destination()->string(), item->sourceHost,
                          item->startedAt, item->is(Kind::finished)});
    }
    records_.save(std::move(stored));
}

}  // namespace quarn
