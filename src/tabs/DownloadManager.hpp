#pragma once

#include "app/JSONFileStore.hpp"
#include "base/Property.hpp"
#include "base/Scheduler.hpp"
#include "tabs/DownloadItem.hpp"
#include "tabs/DownloadRecord.hpp"
#include "tabs/DownloadTask.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quarn {

class DownloadOrigin;
class DownloadPrompts;
class FileLauncher;

// The application's one download list. Every download of every tab is handed
// to it; it picks the file, follows the progress, marks the finished file as
// downloaded from the web, and keeps the finished and failed downloads of
// non-private windows (the 200 newest) in downloads.json. Main thread only.
class DownloadManager : private DownloadTask::Delegate {
public:
    using ItemPtr = std::shared_ptr<DownloadItem>;
    using Records = std::vector<DownloadRecord>;

    static constexpr size_t kMaxStoredRecords = 200;

    // Restores the stored downloads (finished, or failed as "Interrupted").
    // Without a file the records are kept in memory only.
    DownloadManager(std::optional<std::filesystem::path> recordsFile, Scheduler& scheduler,
                    std::shared_ptr<DownloadPrompts> prompts, std::shared_ptr<FileLauncher> launcher);
    ~DownloadManager() override;

    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Newest first.
    Property<std::vector<ItemPtr>> items;
    // Downloads started by track() in this run; never decreases.
    Property<int> startCounter{0};

    // Whether to show a save dialog; the environment connects it to the setting.
    std::function<bool()> askWhereToSave = [] { return false; };
    // Where files go unless the user picks a place. The application gives
    // the desktop's Downloads folder.
    std::function<std::filesystem::path()> destinationDirectory = defaultDestinationDirectory;

    // ~/Downloads, or the temporary folder without a home folder.
    static std::filesystem::path defaultDestinationDirectory();

    // Takes over a download of the engine. A download already tracked is ignored.
    void track(std::shared_ptr<DownloadTask> download, std::weak_ptr<DownloadOrigin> originWebView, bool isPrivate);

    void pause(const ItemPtr& item);
    void resume(const ItemPtr& item);
    void cancel(const ItemPtr& item);
    // Cancels a running download first; the file stays on disk.
    void remove(const ItemPtr& item);
    // Drops every item that is neither running nor paused.
    void clearFinished();
    // Cancels the private downloads and forgets every private item.
    void discardPrivateDownloads();
    void reveal(const ItemPtr& item);
    // Opens a finished file; a file that can run code is opened only after a warning.
    void open(const ItemPtr& item);

    // The mean fraction of the running downloads; 0 when none runs.
    double overallProgress() const;
    // Running downloads, as the quit confirmation counts them (paused ones do not count).
    size_t activeDownloadCount() const;

    JSONFileStore<Records>& records() { return records_; }

private:
    void decideDestination(DownloadTask& task, int64_t expectedContentLength, const std::string& suggestedFilename,
                           std::function<void(std::optional<std::filesystem::path>)> answer) override;
    void downloadCreatedDestination(DownloadTask& task, const std::filesystem::path& destination) override;
    void downloadProgressed(DownloadTask& task, double fraction, int64_t completedUnits, int64_t totalUnits) override;
    void downloadDidFinish(DownloadTask& task) override;
    void downloadDidFail(DownloadTask& task, bool cancelled, const std::string& description,
                         std::optional<std::string> resumeData) override;

    ItemPtr itemFor(const DownloadTask& task) const;
    void settleDestination(DownloadItem& item, std::optional<std::filesystem::path> destination,
                           const std::function<void(std::optional<std::filesystem::path>)>& answer);
    void settleChosenDestination(DownloadItem& item, const std::filesystem::path& chosen,
                                 const std::function<void(std::optional<std::filesystem::path>)>& answer);
    void failToCreate(DownloadItem& item, const std::string& name, std::error_code error,
                      const std::function<void(std::optional<std::filesystem::path>)>& answer);
    void cancelItem(DownloadItem& item);
    static void dropDownload(DownloadItem& item);
    void storeRecords();

    Scheduler& scheduler_;
    std::shared_ptr<DownloadPrompts> prompts_;
    std::shared_ptr<FileLauncher> launcher_;
    JSONFileStore<Records> records_;
    // Lets late answers of dialogs and the engine find out that the manager is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
