#pragma once

#include "base/Point.hpp"
#include "base/SerialQueue.hpp"
#include "canvas/CanvasSurfaceTransform.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class CanvasController;
class CanvasImageEncoder;

// Adds what is dropped on the board surface: addresses, texts and image data.
//
// Files are opened, checked and read on a queue of the importer's own and
// images are re-encoded there as PNG, so no file (a huge one, a pipe, a
// device) holds up the main thread; only regular files under the asset limit
// are read. An asset is stored only while the board has room for its card.
// Items of one drop are added in order. Main thread only.
class CanvasDropImporter {
public:
    CanvasDropImporter(CanvasController& controller, std::shared_ptr<const CanvasImageEncoder> encoder,
                       Scheduler& scheduler);
    ~CanvasDropImporter();

    CanvasDropImporter(const CanvasDropImporter&) = delete;
    CanvasDropImporter& operator=(const CanvasDropImporter&) = delete;

    // A list of addresses dropped at a surface point: item i lands 24 × i points
    // right and down of it. File addresses become image cards, others go
    // through the controller's addText. False for an empty list.
    bool dropAddresses(const std::vector<std::string>& addresses, const CanvasSurfaceTransform& transform,
                       Point screen);
    // Texts, all at the drop point.
    bool dropTexts(const std::vector<std::string>& texts, const CanvasSurfaceTransform& transform, Point screen);
    // Image data, all at the drop point; items that are not images are skipped.
    bool dropData(const std::vector<std::string>& items, const CanvasSurfaceTransform& transform, Point screen);

    // Number of files and images still being read or encoded.
    size_t pendingCount() const { return *pending_; }
    // Called on the main thread each time an item has been handled (added or not).
    std::function<void()> onItemHandled;

    // Reads a regular file of fewer than `limit` bytes without blocking on
    // pipes or devices; nothing for anything else.
    static std::optional<std::string> readRegularFile(const std::filesystem::path& path, size_t limit);

private:
    void importImage(std::function<std::optional<std::string>()> read, std::string title, Point at);
    void addImageCard(const std::optional<std::string>& png, const std::string& title, Point at);
    bool hasRoom() const;

    CanvasController& controller_;
    std::shared_ptr<const CanvasImageEncoder> encoder_;
    std::shared_ptr<size_t> pending_ = std::make_shared<size_t>(0);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SerialQueue queue_;
};

}  // namespace quarn
