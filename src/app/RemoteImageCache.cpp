/*
 * Keeps images in a list ordered by last use, with a map from address to list position for quick
 * lookup. One mutex guards the list, the map and the running total, which have to change together.
 */
#include "app/RemoteImageCache.hpp"

#include <algorithm>

namespace quarn {

size_t RemoteImageCache::costOf(const Image& image) {
    // Negative sizes count as 0, and widening before multiplying avoids int overflow. An image of
    // 1024 by 1024 pixels costs 4,194,304 bytes.
    return static_cast<size_t>(std::max(0, image.pixelWidth())) * static_cast<size_t>(std::max(0, image.pixelHeight())) * 4;
}

std::shared_ptr<const Image> RemoteImageCache::get(const std::string& url) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(url);
    if (it == index_.end()) return nullptr;
    // splice relinks the node without copying it, so the iterator stored in index_ stays valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->image;
}

void RemoteImageCache::insert(const std::string& url, std::shared_ptr<const Image> image) {
    if (!image) return;
    const size_t cost = costOf(*image);
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(url); it != index_.end()) eraseLocked(it->second);
    // By now an older image under this address is already gone, so get returns null for it
    // afterwards.
    if (cost > costLimit_) return;
    entries_.push_front({url, std::move(image), cost});
    index_[url] = entries_.begin();
    totalCost_ += cost;
    while (totalCost_ > costLimit_ && !entries_.empty()) eraseLocked(std::prev(entries_.end()));
}

void RemoteImageCache::eraseLocked(std::list<Entry>::iterator it) {
    // The caller must hold mutex_. The cost and address are read from the entry, so the list node
    // is erased last.
    totalCost_ -= it->cost;
    index_.erase(it->url);
    entries_.erase(it);
}

void RemoteImageCache::removeAll() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    totalCost_ = 0;
}

size_t RemoteImageCache::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

size_t RemoteImageCache::totalCost() const {
    std::lock_guard lock(mutex_);
    return totalCost_;
}

}  // namespace quarn
