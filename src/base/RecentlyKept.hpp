#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quarn {

// Values made lately, newest first, at most `limit` of them: a small cache for
// things that are costly to make and asked for again and again (rendered images,
// shadows). A value found is moved to the front; a new one pushes out the value
// least lately used. Not thread-safe.
template <class T>
class RecentlyKept {
public:
    explicit RecentlyKept(size_t limit) : limit_(limit) {}

    // The first value `matches` accepts, now the newest, or null.
    template <class Matches>
    const T* find(const Matches& matches) {
        const auto found = std::ranges::find_if(values_, matches);
        if (found == values_.end()) return nullptr;
        std::rotate(values_.begin(), found, found + 1);
        return &values_.front();
    }

    const T& keep(T value) {
        if (values_.size() >= limit_) values_.pop_back();
        values_.insert(values_.begin(), std::move(value));
        return values_.front();
    }

    // The value `matches` accepts, else the one `make` gives, kept.
    template <class Matches, class Make>
    const T& findOrKeep(const Matches& matches, const Make& make) {
        if (const T* found = find(matches)) return *found;
        return keep(make());
    }

private:
    size_t limit_;
    std::vector<T> values_;
};

}  // namespace quarn
