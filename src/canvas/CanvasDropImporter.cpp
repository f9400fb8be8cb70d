/*
 * Turns dropped addresses, texts and raw image data into cards. File addresses and raw data are
 * read and encoded to PNG in a queued job, whose completion stores the asset and then adds the
 * card; other addresses and texts go to the controller at once. Room on the board is checked
 * before the job and again after it. Flags shared with the completion let it outlive the importer.
 */
#include "canvas/CanvasDropImporter.hpp"

#include "base/Url.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasImageEncoder.hpp"
#include "canvas/CanvasStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quarn {

namespace {

// Surface points between cards of one drop, applied before the zoom: the third address lands 48 to
// the right and 48 down.
constexpr double kAddressStep = 24;

// The local path of a file address; nothing for other addresses.
std::optional<std::filesystem::path> filePath(const std::string& address) {
    auto url = Url::parse(address);
    if (!url || url->scheme() != "file") return std::nullopt;
    // A file address may name a host; only an empty one or localhost means a path on this machine.
    if (!url->host().empty() && url->host() != "localhost") return std::nullopt;
    auto path = percentDecoded(url->path());
    // A decoded zero byte would end the path early once it is passed to open as a C string.
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(path);
}

}  // namespace

CanvasDropImporter::CanvasDropImporter(CanvasController& controller,
                                       std::shared_ptr<const CanvasImageEncoder> encoder, Scheduler& scheduler)
    : controller_(controller), encoder_(std::move(encoder)), queue_(scheduler) {}

CanvasDropImporter::~CanvasDropImporter() {
    *alive_ = false;
}

std::optional<std::string> CanvasDropImporter::readRegularFile(const std::filesystem::path& path, size_t limit) {
    // Not blocking: opening a pipe for reading would wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    // Closes the descriptor on each of the returns below.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) >= limit) return std::nullopt;

    std::string data;
    data.resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    // One byte more than allowed tells a file that grew since fstat.
    while (true) {
        if (filled == data.size()) {
            if (data.size() >= limit) return std::nullopt;
            // A 10-byte file fills its buffer, which then grows by up to 65536 bytes, never past
            // the limit; the next read returns 0 and ends the loop. The spare bytes are cut off at
            // the end.
            data.resize(std::min(limit, data.size() + 65536));
        }
        ssize_t n = ::read(fd, data.data() + filled, data.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    // The limit itself is already too much: with a limit of 100, 99 bytes pass and 100 do not.
    if (filled >= limit) return std::nullopt;
    data.resize(filled);
    return data;
}

bool CanvasDropImporter::hasRoom() const {
    return controller_.board().cards.size() < CanvasBoard::kMaxCards;
}

void CanvasDropImporter::importImage(std::function<std::optional<std::string>()> read, std::string title, Point at) {
    // A full board takes nothing: no file is read and no asset written.
    if (!hasRoom()) {
        if (onItemHandled) onItemHandled();
        return;
    }
    ++*pending_;
    // The first function captures no importer, only the reader and a share of the encoder, so it
    // can run on after the importer is destroyed. The second one touches the controller.
    queue_.async(
        [read = std::move(read), encoder = encoder_]() -> std::optional<std::string> {
            auto bytes = read();
            if (!bytes) return std::nullopt;
            return encoder->pngFromImage(*bytes);
        },
        [this, alive = alive_, pending = pending_, title = std::move(title), at](std::optional<std::string> png) {
            // Counted down before the check of alive, because the counter is shared and must be
            // right even when the importer is gone.
            --*pending;
            if (!*alive) return;
            addImageCard(png, title, at);
            if (onItemHandled) onItemHandled();
        });
}

void CanvasDropImporter::addImageCard(const std::optional<std::string>& png, const std::string& title, Point at) {
    // Other imports may have filled the board while this one was being read and encoded.
    if (!png || !hasRoom()) return;
    auto& store = controller_.store();
    const auto boardID = controller_.board().id;
    auto asset = store.storeAsset(*png, boardID, "png");
    if (!asset) return;
    std::optional<CanvasCard> added;
    controller_.mutate([&](CanvasBoard& board) {
        added = board.addCard(CanvasCard::Kind::image, title, "", std::nullopt, asset, at);
    });
    if (added) {
        controller_.selection = std::set<Uuid>{added->id};
    } else if (auto file = store.assetURL(asset, boardID)) {
        std::error_code ignored;
        std::filesystem::remove(*file, ignored);
    }
}

bool CanvasDropImporter::dropAddresses(const std::vector<std::string>& addresses,
                                       const CanvasSurfaceTransform& transform, Point screen) {
    for (size_t i = 0; i < addresses.size(); ++i) {
        const double shift = kAddressStep * static_cast<double>(i);
        const Point at = transform.toCanvas({screen.x + shift, screen.y + shift});
        if (auto path = filePath(addresses[i])) {
            importImage([path = *path] { return readRegularFile(path, CanvasStore::kMaxAssetBytes); },
                        path->filename().string(), at);
        } else {
            controller_.addText(addresses[i], at);
        }
    }
    // Tells whether the drop held anything, not whether a card came of it: image imports finish
    // later.
    return !addresses.empty();
}

bool CanvasDropImporter::dropTexts(const std::vector<std::string>& texts, const CanvasSurfaceTransform& transform,
                                   Point screen) {
    const Point at = transform.toCanvas(screen);
    for (const auto& text : texts) controller_.addText(text, at);
    return !texts.empty();
}

bool CanvasDropImporter::dropData(const std::vector<std::string>& items, const CanvasSurfaceTransform& transform,
                                  Point screen) {
    const Point at = transform.toCanvas(screen);
    for (const auto& item : items) {
        // Refused by the same limit as a file, before the bytes are copied for the job. It still
        // counts as handled, so a caller counting items reaches the end.
        if (item.size() >= CanvasStore::kMaxAssetBytes) {
            if (onItemHandled) onItemHandled();
            continue;
        }
        // The item is captured by value, since the job may run after the caller's list is gone.
        importImage([item] { return std::optional<std::string>(item); }, "", at);
    }
    return !items.empty();
}

}  // namespace quarn
