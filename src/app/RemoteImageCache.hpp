#pragma once

#include "tabs/Image.hpp"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quarn {

// Decoded images by address, bounded by their decoded size: once the total passes
// the limit the least recently used entries go. Safe to use from any thread.
class RemoteImageCache {
public:
    static constexpr size_t defaultCostLimit = 167'772'160;  // 160 MiB

    explicit RemoteImageCache(size_t costLimit = defaultCostLimit) : costLimit_(costLimit) {}

    // What an image costs: the bytes of its decoded pixels (4 a pixel).
    static size_t costOf(const Image& image);

    std::shared_ptr<const Image> get(const std::string& url);
    // Stores (or replaces) the image under `url`, counting its decoded bytes. An image
    // larger than the whole limit is not kept.
    void insert(const std::string& url, std::shared_ptr<const Image> image);
    void removeAll();

    size_t count() const;
    size_t totalCost() const;
    size_t costLimit() const { return costLimit_; }

private:
    struct Entry {
        std::string url;
        std::shared_ptr<const Image> image;
        size_t cost;
    };
    void eraseLocked(std::list<Entry>::iterator it);

    const size_t costLimit_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    size_t totalCost_ = 0;
};

}  // namespace quarn
