/*
 * Keeps history rows in memory and answers substring searches and ranked lists with the matching
 * and order SQLite would give. Rows with the same address and title form a group, groups hang off
 * their address, and statistics for both lie in parallel arrays under the same index. put and
 * remove keep groups, text columns and timeline in step and mark a maximum stale instead of
 * recomputing it. A search runs match first, which marks addresses and groups, then ranks or lists
 * what is marked. Queries that walk the timeline from its newest end call settleTimeline before
 * they start.
 */
#include "library/HistoryIndex.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <queue>
#include <unordered_set>

namespace quarn {

namespace {

// Takes the place of an owner or group index in an entry that is dead but still stored, so it must
// not be used as a real index.
constexpr uint32_t kRemoved = std::numeric_limits<uint32_t>::max();

// Only ASCII letters fold, as in LIKE's default. Bytes of multi-byte characters pass unchanged, so
// a folded text keeps its length and its validity as UTF-8.
char foldASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// A text counts only up to its first zero byte: "ab\0cd" gives "ab". TextColumn depends on this,
// since it uses the zero byte as its separator.
std::string_view untilZeroByte(std::string_view text) {
    auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// Well-formed UTF-8 that SQLite decodes to the very characters it encodes. SQLite turns
// U+FFFE and U+FFFF into U+FFFD, so those count as odd too.
bool isPlainUTF8(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t cp;
        // 0xC0 and 0xC1 could start only overlong forms, so the range begins at 0xC2 and two-byte
        // sequences need no length check further down.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is odd, and the loop below must not read past
        // the end.
        if (i + length > n) return false;
        for (size_t k = 1; k < length; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms and values past U+10FFFF. For example E0 80 80 decodes to 0,
        // which is below 0x800 and so too small for three bytes.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        // The mask clears the low eleven bits, so the whole surrogate range U+D800 to U+DFFF
        // compares equal to 0xD800.
        if ((cp & 0xFFFFF800) == 0xD800 || cp == 0xFFFE || cp == 0xFFFF) return false;
        i += length;
    }
    return true;
}

// The characters SQLite's LIKE sees, decoded as its UTF-8 reader does (lenient: a
// lead byte takes every continuation byte that follows, stray continuation bytes
// stand for themselves), ASCII letters folded to lower case.
std::u32string decodeAsSQLite(std::string_view text) {
    static constexpr unsigned char kLeadBits[64] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
    };
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0, n = text.size();
    while (i < n) {
        uint32_t c = static_cast<unsigned char>(text[i++]);
        if (c >= 0xC0) {
            c = kLeadBits[c - 0xC0];
            // Each continuation byte adds six bits: after a lead value of 3, the byte 0xA9 gives 3
            // * 64 + 41 = 233, which is U+00E9. An overlong run wraps around in the unsigned
            // value.
            while (i < n && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                c = (c << 6) + (0x3F & static_cast<unsigned char>(text[i++]));
            // A lead byte without enough continuation bytes often ends up below 0x80 and becomes
            // U+FFFD here, so different malformed texts can match one another.
            if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
        } else if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        }
        out.push_back(c);
    }
    return out;
}

// Both sides must come from decodeAsSQLite, which also folds them. An empty needle matches any
// text in either mode.
bool likeMatches(const std::u32string& text, const std::u32string& needle, bool suffix) {
    if (suffix) return text.ends_with(needle);
    return text.find(needle) != std::u32string::npos;
}

}  // namespace

// The search text as the LIKE pattern presents it.
struct HistoryIndex::Needle {
    // Prepares the needle in two forms, bytes for plain texts and characters for odd ones. "%" and
    // "_" get no special meaning in either.
    explicit Needle(std::string_view text) {
        auto cut = untilZeroByte(text);
        // A zero byte ends the pattern, and with it the closing "%".
        suffix = cut.size() != text.size();
        folded.reserve(cut.size());
        for (char c : cut) folded.push_back(foldASCII(c));
        // When needle and text are both plain UTF-8, a byte hit always falls on character
        // boundaries, so comparing bytes gives the same answer as comparing characters.
        plain = isPlainUTF8(cut);
        chars = decodeAsSQLite(folded);
    }

    // The needle up to its first zero byte, ASCII letters in lower case.
    std::string folded;
    // Whether a text must end with the needle: "Ab\0" matches "crab" but not "abc".
    bool suffix = false;
    bool plain = false;
    // Used against odd texts, and against every text when the needle itself is odd.
    std::u32string chars;
};

// The folded texts of one kind (addresses or titles) in one buffer, each followed by
// a zero byte, so that a search runs over contiguous memory.
class HistoryIndex::TextColumn {
public:
    // Appends the text and returns its slot, which the owner has to keep for remove and matches.
    // Slots are handed out in buffer order, so starts_ stays ascending, as the binary search in
    // slotHolding requires.
    uint32_t add(uint32_t owner, std::string_view raw) {
        auto cut = untilZeroByte(raw);
        auto slot = static_cast<uint32_t>(starts_.size());
        starts_.push_back(static_cast<uint32_t>(buffer_.size()));
        for (char c : cut) {
            buffer_.push_back(foldASCII(c));
            // Counts the folded byte, because needles are folded before rarestByte looks up their
            // bytes.
            ++byteCounts_[static_cast<unsigned char>(buffer_.back())];
        }
        buffer_.push_back('\0');
        owners_.push_back(owner);
        bool plain = isPlainUTF8(cut);
        plain_.push_back(plain);
        if (!plain) oddSlots_.push_back(slot);
        return slot;
    }

    // Marks the slot dead and leaves its bytes in place, since closing the gap would shift the
    // start of every later text. A slot may be removed once only, or its bytes would count twice
    // in deadBytes_.
    void remove(uint32_t slot) {
        owners_[slot] = kRemoved;
        deadBytes_ += text(slot).size() + 1;
        // forEachMatch reports the owners of odd slots without checking for kRemoved, so a dead
        // slot must leave this list at once.
        if (!plain_[slot]) std::erase(oddSlots_, slot);
    }

    void clear() { *this = TextColumn(); }

    // Calls f(owner) once for every text that matches.
    template <typename F>
    void forEachMatch(const Needle& needle, F&& f) const {
        auto slots = static_cast<uint32_t>(starts_.size());
        // These needles need a look at every slot: an odd one is compared by characters, a suffix
        // matters only at the end of each text, and an empty one has no byte for rarestByte to
        // choose.
        if (!needle.plain || needle.folded.empty() || needle.suffix) {
            for (uint32_t slot = 0; slot < slots; ++slot) {
                if (owners_[slot] == kRemoved) continue;
                bool hit;
                if (needle.plain && plain_[slot])
                    hit = needle.suffix ? text(slot).ends_with(needle.folded) : true;  // empty needle
                else
                    hit = likeMatches(decodeAsSQLite(text(slot)), needle.chars, needle.suffix);
                if (hit) f(owners_[slot]);
            }
            return;
        }
        // A plain needle is searched through the whole buffer in one run, and each hit is then
        // traced back to the text that holds it.
        const char* base = buffer_.data();
        const size_t end = buffer_.size();
        const size_t rare = rarestByte(needle.folded);
        uint32_t slot = 0;
        for (size_t from = 0; const char* found = find(base, end, from, needle.folded, rare);) {
            const auto offset = static_cast<size_t>(found - base);
            // Hits come at growing offsets, so the slot of the last hit is a valid place to start
            // from.
            slot = slotHolding(static_cast<uint32_t>(offset), slot);
            // Dead texts still give hits and are passed over here. Odd texts are left to the loop
            // below; taking them here too could report an owner twice.
            if (owners_[slot] != kRemoved && plain_[slot]) f(owners_[slot]);
            // One hit is enough for a text: go on from the next one.
            from = slot + 1 < slots ? starts_[slot + 1] : end;
        }
        for (uint32_t slot : oddSlots_)
            if (likeMatches(decodeAsSQLite(text(slot)), needle.chars, false)) f(owners_[slot]);
    }

    // Whether the text in the slot matches a plain needle without the suffix
    // rule, as forEachMatch finds it.
    bool matches(uint32_t slot, const Needle& needle) const {
        // The needle must not be empty either, because rarestByte and find read its first byte.
        // match takes this way only for needles that meet all three conditions.
        if (plain_[slot]) {
            const std::string_view haystack = text(slot);
            return find(haystack.data(), haystack.size(), 0, needle.folded, rarestByte(needle.folded)) != nullptr;
        }
        return likeMatches(decodeAsSQLite(text(slot)), needle.chars, false);
    }

    // Drops removed texts once they fill most of the buffer; relocate(owner, slot)
    // tells each owner its new slot.
    template <typename R>
    void compactIfWasteful(R&& relocate) {
        // Compaction needs at least 64 KiB of dead bytes that make up half the buffer or more:
        // 100,000 dead of 150,000 are dropped, 100,000 of 300,000 stay. A compaction therefore
        // copies no more bytes than it frees.
        if (deadBytes_ < 64 * 1024 || deadBytes_ * 2 < buffer_.size()) return;
        // Rebuilding through add also renumbers the odd slots and leaves the removed texts out of
        // the byte counts. The views from text() stay valid meanwhile, as the old buffer is
        // untouched until the move.
        TextColumn fresh;
        for (uint32_t slot = 0; slot < starts_.size(); ++slot) {
            if (owners_[slot] == kRemoved) continue;
            // The stored text is already folded; folding again changes nothing.
            relocate(owners_[slot], fresh.add(owners_[slot], text(slot)));
        }
        *this = std::move(fresh);
    }

private:
    // The place in the needle of its byte that is least common in the column: the
    // search skips from one of those to the next, and most are not a hit.
    size_t rarestByte(std::string_view needle) const {
        // Returns a position, not a byte. If "e", "x" and "a" occur 900, 20 and 700 times, "exa"
        // gives 1; on a tie the earlier place wins.
        size_t rare = 0;
        for (size_t i = 1; i < needle.size(); ++i)
            if (byteCounts_[static_cast<unsigned char>(needle[i])] <
                byteCounts_[static_cast<unsigned char>(needle[rare])])
                rare = i;
        return rare;
    }

    // The first place at or after `from` in text[0, size) where the needle starts,
    // or null; the needle holds no zero byte, so a hit never spans two texts.
    static const char* find(const char* text, size_t size, size_t from, std::string_view needle, size_t rare) {
        // Precondition: the needle is not empty and rare is a position inside it.
        const size_t length = needle.size();
        const char key = needle[rare];
        // Here "at" is a place for the rare byte, not for the start of the needle. The loop ends
        // when the rest of the needle no longer fits behind it.
        for (size_t at = from + rare; at + (length - rare) <= size;) {
            // Scans only places where the whole needle fits. With size 10, length 4, rare 2 and at
            // 2 that is 10 - 2 - 2 + 1 = 7 bytes, places 2 to 8; a hit at 8 starts at 6 and ends
            // exactly at 10.
            const auto* hit = static_cast<const char*>(memchr(text + at, key, size - at - (length - rare) + 1));
            if (!hit) return nullptr;
            const char* start = hit - rare;
            if (memcmp(start, needle.data(), length) == 0) return start;
            // Goes on just one byte further, so that a match overlapping the failed one is still
            // found.
            at = static_cast<size_t>(hit - text) + 1;
        }
        return nullptr;
    }

    // The slot whose text holds the offset, searching forward from slot `from`: hits
    // come in buffer order and are usually close together.
    uint32_t slotHolding(uint32_t offset, uint32_t from) const {
        auto count = static_cast<uint32_t>(starts_.size());
        // Widens the range in doubling steps, then searches it by halves. It needs starts_[from]
        // <= offset. With starts 0, 10, 20, 30, 40, offset 25 and from 0, the range grows to slots
        // 2 up to 4, the first start above 25 is that of slot 3, and the result is 2.
        uint32_t step = 1, low = from, high = from + 1;
        while (high < count && starts_[high] <= offset) {
            low = high;
            high = std::min(count, high + step);
            step *= 2;
        }
        // starts_[low] <= offset < starts_[high] (or high == count)
        return static_cast<uint32_t>(std::upper_bound(starts_.begin() + low, starts_.begin() + high, offset) -
                                     starts_.begin() - 1);
    }

    // Leaves out the closing zero byte: starts 0 and 6 give a text of 5 bytes. The view points
    // into buffer_ and must not be used after a later add to the same column.
    std::string_view text(uint32_t slot) const {
        size_t begin = starts_[slot];
        size_t end = slot + 1 < starts_.size() ? starts_[slot + 1] : buffer_.size();
        return std::string_view(buffer_).substr(begin, end - begin - 1);
    }

    std::string buffer_;
    // Where each slot's text begins in buffer_, in ascending order.
    std::vector<uint32_t> starts_;
    // The address or group index that each slot belongs to, or kRemoved.
    std::vector<uint32_t> owners_;
    // Whether the stored text passed isPlainUTF8 and may be compared by bytes.
    std::vector<bool> plain_;
    // The living slots whose text is not plain.
    std::vector<uint32_t> oddSlots_;
    // Bytes held by removed texts, their closing zero bytes included.
    size_t deadBytes_ = 0;
    // How often each byte occurs in the buffer, removed texts included.
    std::array<uint32_t, 256> byteCounts_{};
};

HistoryIndex::HistoryIndex() : urlColumn_(std::make_unique<TextColumn>()), titleColumn_(std::make_unique<TextColumn>()) {}

// Defaulted here and not in the class, because destroying the columns needs the complete
// TextColumn, which is defined above.
HistoryIndex::~HistoryIndex() = default;

void HistoryIndex::clear() {
    // Counting this as a change keeps match from narrowing a result whose indexes no longer exist.
    ++changes_;
    addresses_.clear();
    addressStats_.clear();
    freeAddresses_.clear();
    addressByURL_.clear();
    groups_.clear();
    groupStats_.clear();
    freeGroups_.clear();
    rows_.clear();
    timeline_.clear();
    timelineLate_.clear();
    timelineRemoved_ = 0;
    urlColumn_->clear();
    titleColumn_->clear();
    addressMark_.clear();
    groupMark_.clear();
    // The mark arrays are empty now, so the numbering can begin again. match raises it to 1 before
    // it marks anything.
    generation_ = 0;
}

size_t HistoryIndex::rowCount() const { return rows_.size(); }

bool HistoryIndex::contains(int64_t id) const { return rows_.contains(id); }

// Returns the index of the address and creates it if needed. A new address has no rows or groups
// yet; put adds both right away.
uint32_t HistoryIndex::addressFor(std::string_view url) {
    if (auto it = addressByURL_.find(url); it != addressByURL_.end()) return it->second;
    uint32_t index;
    if (!freeAddresses_.empty()) {
        // A released index is used again, so whatever its last address left in the statistics is
        // reset below.
        index = freeAddresses_.back();
        freeAddresses_.pop_back();
    } else {
        index = static_cast<uint32_t>(addresses_.size());
        addresses_.emplace_back();
        addressStats_.emplace_back();
    }
    Address& address = addresses_[index];
    address.url = std::string(url);
    address.groups.clear();
    addressStats_[index] = AddressStats{};
    addressStats_[index].slot = urlColumn_->add(index, url);
    addressByURL_.emplace(address.url, index);
    return index;
}

// Groups are told apart by the exact title, upper and lower case included. The search goes through
// all titles of the address.
uint32_t HistoryIndex::groupFor(uint32_t address, std::string_view title) {
    for (uint32_t g : addresses_[address].groups)
        if (groups_[g].title == title) return g;
    uint32_t index;
    if (!freeGroups_.empty()) {
        index = freeGroups_.back();
        freeGroups_.pop_back();
    } else {
        index = static_cast<uint32_t>(groups_.size());
        groups_.emplace_back();
        groupStats_.emplace_back();
    }
    TitleGroup& group = groups_[index];
    group.title = std::string(title);
    group.visits.clear();
    // A row count of 0 tells put to take the first visit's time as it is, whatever the 0 in the
    // last visit says.
    groupStats_[index] = GroupStats{address, 0, 0, false, titleColumn_->add(index, title)};
    auto& groups = addresses_[address].groups;
    AddressStats& stats = addressStats_[address];
    // While bestStale is set, bestTitle may name a group that was released or used again, so it is
    // not compared; addressStats picks the best title later.
    if (groups.empty() || (!stats.bestStale && group.title > groups_[stats.bestTitle].title)) stats.bestTitle = index;
    groups.push_back(index);
    return index;
}

void HistoryIndex::put(int64_t id, std::string_view url, std::string_view title, double visitedAt) {
    ++changes_;
    // An id that is already present is replaced. The old row has to leave its group, the
    // statistics and the timeline first, or it would be counted twice.
    if (rows_.contains(id)) remove(id);
    uint32_t a = addressFor(url);
    uint32_t g = groupFor(a, title);
    // The references are taken after addressFor and groupFor, because both may grow the arrays
    // they point into.
    TitleGroup& group = groups_[g];
    GroupStats& gs = groupStats_[g];
    AddressStats& as = addressStats_[a];
    // Must run before the row counts go up, as a count of 0 marks the first visit. A stale maximum
    // is left alone, since comparing with it could hide that it has to be recomputed.
    if (gs.rowCount == 0 || (!gs.lastStale && visitedAt > gs.lastVisit)) gs.lastVisit = visitedAt;
    if (as.rowCount == 0 || (!as.lastStale && visitedAt > as.lastVisit)) as.lastVisit = visitedAt;
    gs.rowCount += 1;
    as.rowCount += 1;
    group.visits.push_back({id, visitedAt});
    // Remembers the position within the group, so that remove finds the visit without a search.
    rows_[id] = RowRef{g, static_cast<uint32_t>(group.visits.size() - 1)};
    addToTimeline({visitedAt, id, g});
}

void HistoryIndex::remove(int64_t id) {
    ++changes_;
    auto it = rows_.find(id);
    if (it == rows_.end()) return;
    // A copy, because erasing the row on the next line ends the life of what the iterator points
    // to.
    RowRef ref = it->second;
    rows_.erase(it);
    TitleGroup& group = groups_[ref.group];
    GroupStats& gs = groupStats_[ref.group];
    AddressStats& as = addressStats_[gs.address];
    // Read before the last visit is moved over this one.
    const double visitedAt = group.visits[ref.position].visitedAt;
    removeFromTimeline({visitedAt, id, ref.group});
    // Only the loss of a latest visit can lower the maximum. With visits at 10 and 20, removing 20
    // sets the flag and removing 10 does not.
    if (visitedAt >= gs.lastVisit) gs.lastStale = true;
    if (visitedAt >= as.lastVisit) as.lastStale = true;
    // Fills the gap with the last visit instead of shifting the rest: removing 7 from the ids 7,
    // 8, 9 leaves 9, 8, and row 9 must then learn that its position is 0.
    if (ref.position + 1 != group.visits.size()) {
        group.visits[ref.position] = group.visits.back();
        rows_[group.visits[ref.position].id].position = ref.position;
    }
    group.visits.pop_back();
    gs.rowCount -= 1;
    as.rowCount -= 1;
    // A living group has at least one visit and a living address at least one group. addressStats
    // relies on this when it reads the first group.
    if (group.visits.empty()) releaseGroup(ref.group);
}

// Retires a group without visits, and its address too if this was the last group. The indexes go
// to the free lists, so the caller must not use them any more.
void HistoryIndex::releaseGroup(uint32_t g) {
    TitleGroup& group = groups_[g];
    uint32_t a = groupStats_[g].address;
    titleColumn_->remove(groupStats_[g].slot);
    group.title = std::string();
    // Assigning an empty vector gives the memory back, where clear would keep it.
    group.visits = std::vector<Visit>();
    freeGroups_.push_back(g);
    Address& address = addresses_[a];
    std::erase(address.groups, g);
    // The next best title is not looked for here; addressStats does that when it is asked.
    if (addressStats_[a].bestTitle == g) addressStats_[a].bestStale = true;
    if (address.groups.empty()) {
        urlColumn_->remove(addressStats_[a].slot);
        // The address text is the key to erase, so it may be emptied only afterwards.
        addressByURL_.erase(address.url);
        address.url = std::string();
        freeAddresses_.push_back(a);
    }
    // Compaction gives the surviving texts new slots, and each owner's stored slot must follow, or
    // later removals and narrowed matches would hit the wrong text. It runs after the removals
    // above, so the texts just retired are dropped as well.
    titleColumn_->compactIfWasteful([this](uint32_t owner, uint32_t slot) { groupStats_[owner].slot = slot; });
    urlColumn_->compactIfWasteful([this](uint32_t owner, uint32_t slot) { addressStats_[owner].slot = slot; });
}

// timeline_ stays sorted without moving anything: after visits at 10 and 20, one at 30 is
// appended, while one at 15 waits in timelineLate_ for settleTimeline.
void HistoryIndex::addToTimeline(const TimeKey& key) {
    if (timeline_.empty() || timeline_.back() < key)
        timeline_.push_back(key);
    else
        timelineLate_.push_back(key);
}

void HistoryIndex::removeFromTimeline(const TimeKey& key) {
    // A row put again with the same time and id may sit next to its own tombstone.
    for (auto it = std::lower_bound(timeline_.begin(), timeline_.end(), key);
         it != timeline_.end() && it->id == key.id && it->visitedAt == key.visitedAt; ++it) {
        if (it->group != kRemoved) {
            // The key keeps its time and id as a tombstone, so the order that lower_bound relies
            // on holds and no later key has to move.
            it->group = kRemoved;
            ++timelineRemoved_;
            return;
        }
    }
    // Reached when the timeline holds no living key for the row, which then waits among the late
    // ones. That list is unsorted, so it is searched in full.
    std::erase_if(timelineLate_, [&](const TimeKey& late) { return late.id == key.id; });
}

// Must run before the timeline is walked, as late rows would be missing from the walk otherwise.
void HistoryIndex::settleTimeline() {
    if (!timelineLate_.empty()) {
        std::sort(timelineLate_.begin(), timelineLate_.end());
        // The border between two sorted runs, the old timeline and the late rows, which are then
        // merged in place.
        size_t middle = timeline_.size();
        timeline_.insert(timeline_.end(), timelineLate_.begin(), timelineLate_.end());
        std::inplace_merge(timeline_.begin(), timeline_.begin() + static_cast<ptrdiff_t>(middle), timeline_.end());
        timelineLate_.clear();
    }
    // Tombstones go once there are more than 1,024 and they exceed a quarter of the keys: 2,000
    // among 6,000 are removed, 2,000 among 10,000 stay.
    if (timelineRemoved_ > 1024 && timelineRemoved_ * 4 > timeline_.size()) {
        std::erase_if(timeline_, [](const TimeKey& key) { return key.group == kRemoved; });
        timelineRemoved_ = 0;
    }
}

double HistoryIndex::groupLastVisit(uint32_t g) {
    GroupStats& gs = groupStats_[g];
    if (gs.lastStale) {
        // Starting from minus infinity lets times before 1970, which are negative, count too.
        double best = -std::numeric_limits<double>::infinity();
        for (const auto& visit : groups_[g].visits) best = std::max(best, visit.visitedAt);
        gs.lastVisit = best;
        gs.lastStale = false;
    }
    return gs.lastVisit;
}

// Brings the last visit and the best title up to date before handing them out. Row count and slot
// are never stale, so other methods read those straight from addressStats_.
const HistoryIndex::AddressStats& HistoryIndex::addressStats(uint32_t a) {
    AddressStats& as = addressStats_[a];
    if (as.lastStale) {
        double best = -std::numeric_limits<double>::infinity();
        for (uint32_t g : addresses_[a].groups) best = std::max(best, groupLastVisit(g));
        as.lastVisit = best;
        as.lastStale = false;
    }
    if (as.bestStale) {
        const auto& groups = addresses_[a].groups;
        uint32_t best = groups.front();
        // Best means greatest in the string order of the titles, not most visited or most recent.
        for (uint32_t g : groups)
            if (groups_[g].title > groups_[best].title) best = g;
        as.bestTitle = best;
        as.bestStale = false;
    }
    return as;
}

void HistoryIndex::match(const Needle& needle) {
    // A text typed on from the last one: what matches it is among what matched
    // before. Looking through most texts one by one is slower than one pass.
    const size_t texts = addressByURL_.size() + groups_.size() - freeGroups_.size();
    // A text containing the new needle also contains the old one if the old one is part of it, as
    // with "git" and then "github". The index must be unchanged, so that the old result is
    // complete and its indexes still hold. With 10,000 texts, at most 2,500 earlier matches are
    // gone through one by one.
    const bool narrows = needle.plain && !needle.suffix && !needle.folded.empty() && !narrowable_.empty() &&
                         changesAtMatch_ == changes_ && needle.folded.find(narrowable_) != std::string::npos &&
                         (matchedAddresses_.size() + matchedGroups_.size()) * 4 <= texts;
    std::vector<uint32_t> previousAddresses, previousGroups;
    if (narrows) {
        // Takes the old result out, because the lists are emptied and filled again below.
        previousAddresses.swap(matchedAddresses_);
        previousGroups.swap(matchedGroups_);
    }
    // A mark counts only if it equals the current generation, so raising the number voids all old
    // marks at once. When it wraps to 0 the arrays are wiped, or marks from long ago would seem
    // current.
    if (++generation_ == 0) {
        std::fill(addressMark_.begin(), addressMark_.end(), 0);
        std::fill(groupMark_.begin(), groupMark_.end(), 0);
        generation_ = 1;
    }
    // New places get 0, which is never a current generation at this point.
    addressMark_.resize(addresses_.size(), 0);
    groupMark_.resize(groups_.size(), 0);
    matchedAddresses_.clear();
    matchedGroups_.clear();
    // Counts the rows behind all matches; listEntries chooses its method by it.
    matchedRows_ = 0;
    auto matchAddress = [&](uint32_t a) {
        addressMark_[a] = generation_;
        matchedAddresses_.push_back(a);
        matchedRows_ += addressStats_[a].rowCount;
    };
    auto matchGroup = [&](uint32_t g) {
        const GroupStats& gs = groupStats_[g];
        // The rows of a matched address are already counted with it. This works only because
        // addresses are matched before titles.
        if (addressMark_[gs.address] == generation_) return;
        groupMark_[g] = generation_;
        matchedGroups_.push_back(g);
        matchedRows_ += gs.rowCount;
    };
    if (narrows) {
        for (uint32_t a : previousAddresses)
            if (urlColumn_->matches(addressStats_[a].slot, needle)) matchAddress(a);
        // Titles matched before, and those of addresses that no longer match by
        // address (in another order than a full match: the searches sort them).
        auto consider = [&](uint32_t g) {
            if (titleColumn_->matches(groupStats_[g].slot, needle)) matchGroup(g);
        };
        for (uint32_t g : previousGroups) consider(g);
        // No group is considered twice: the previous groups all belong to addresses that had not
        // matched, so they are not among the groups visited here.
        for (uint32_t a : previousAddresses)
            if (addressMark_[a] != generation_)
                for (uint32_t g : addresses_[a].groups) consider(g);
    } else {
        urlColumn_->forEachMatch(needle, matchAddress);
        titleColumn_->forEachMatch(needle, matchGroup);
    }
    // A needle that is odd or bound to the end of a text leaves this empty, so the next search is
    // a full one.
    narrowable_ = needle.plain && !needle.suffix ? needle.folded : std::string();
    changesAtMatch_ = changes_;
}

// A limit of 0 gives nothing and a negative limit gives all matches. If the address matches, all
// its rows count; otherwise just the rows under its matching titles do.
std::vector<HistorySuggestion> HistoryIndex::suggest(std::string_view text, int64_t limit) {
    if (limit == 0) return {};
    match(Needle(text));

    struct Candidate {
        int64_t visits;
        double last;
        uint32_t address;
        uint32_t title;  // group holding the greatest matching title
    };
    auto before = [this](const Candidate& x, const Candidate& y) {
        if (x.visits != y.visits) return x.visits > y.visits;
        if (x.last != y.last) return x.last > y.last;
        // SQLite's sorter keeps ties in the order the groups came, which is address order.
        return addresses_[x.address].url < addresses_[y.address].url;
    };
    // With a limit, a heap of the best candidates whose top is the worst kept.
    std::vector<Candidate> kept;
    const bool bounded = limit > 0;
    // A negative limit turns into a huge number here, but the capacity is read only when the list
    // is bounded.
    const auto capacity = static_cast<size_t>(limit);
    // The heap is ordered by "before", so its front is the worst kept. With a limit of 2 and
    // candidates of 5 and 3 visits, one with 4 replaces the 3, and one with 2 is turned away.
    auto offer = [&](const Candidate& c) {
        if (!bounded || kept.size() < capacity) {
            kept.push_back(c);
            if (bounded) std::push_heap(kept.begin(), kept.end(), before);
        } else if (before(c, kept.front())) {
            std::pop_heap(kept.begin(), kept.end(), before);
            kept.back() = c;
            std::push_heap(kept.begin(), kept.end(), before);
        }
    };

    for (uint32_t a : matchedAddresses_) {
        const AddressStats& stats = addressStats(a);
        offer({stats.rowCount, stats.lastVisit, a, stats.bestTitle});
    }
    // Addresses matched by some of their titles only: their rows are those of these titles.
    std::sort(matchedGroups_.begin(), matchedGroups_.end(), [this](uint32_t x, uint32_t y) {
        return groupStats_[x].address < groupStats_[y].address;
    });
    for (size_t i = 0; i < matchedGroups_.size();) {
        uint32_t a = groupStats_[matchedGroups_[i]].address;
        // Starts with no visits and the run's first title; the inner loop goes over that first
        // group again and adds its rows.
        Candidate c{0, -std::numeric_limits<double>::infinity(), a, matchedGroups_[i]};
        for (; i < matchedGroups_.size() && groupStats_[matchedGroups_[i]].address == a; ++i) {
            uint32_t g = matchedGroups_[i];
            c.visits += groupStats_[g].rowCount;
            c.last = std::max(c.last, groupLastVisit(g));
            if (groups_[g].title > groups_[c.title].title) c.title = g;
        }
        offer(c);
    }

    // A heap is only partly ordered, so the kept candidates still need sorting, best first.
    std::sort(kept.begin(), kept.end(), before);
    std::vector<HistorySuggestion> result;
    result.reserve(kept.size());
    for (const auto& c : kept)
        result.push_back({addresses_[c.address].url, groups_[c.title].title, c.visits, dateFromSecondsSince1970(c.last)});
    return result;
}

// The title is the greatest one of the address and need not belong to its latest visit, whose time
// is returned beside it.
HistorySuggestion HistoryIndex::suggestionOf(uint32_t a) {
    const AddressStats& stats = addressStats(a);
    return {addresses_[a].url, groups_[stats.bestTitle].title, stats.rowCount, dateFromSecondsSince1970(stats.lastVisit)};
}

// Ranks all living addresses by the same rule as suggest, with the same meaning of the limit.
// Titles are looked up just for those that are kept.
std::vector<HistorySuggestion> HistoryIndex::mostVisited(int64_t limit) {
    if (limit == 0) return {};
    struct Candidate {
        int64_t visits;
        double last;
        uint32_t address;
    };
    auto before = [this](const Candidate& x, const Candidate& y) {
        if (x.visits != y.visits) return x.visits > y.visits;
        if (x.last != y.last) return x.last > y.last;
        return addresses_[x.address].url < addresses_[y.address].url;
    };
    const bool bounded = limit > 0;
    const auto capacity = static_cast<size_t>(limit);
    // A heap of the best addresses whose top is the worst kept.
    std::vector<Candidate> kept;
    // The map's own order does not show in the result, because "before" settles ties by address
    // and no two are equal.
    for (const auto& [url, a] : addressByURL_) {
        const AddressStats& stats = addressStats(a);
        const Candidate c{stats.rowCount, stats.lastVisit, a};
        if (!bounded || kept.size() < capacity) {
            kept.push_back(c);
            if (bounded) std::push_heap(kept.begin(), kept.end(), before);
        } else if (before(c, kept.front())) {
            std::pop_heap(kept.begin(), kept.end(), before);
            kept.back() = c;
            std::push_heap(kept.begin(), kept.end(), before);
        }
    }
    std::sort(kept.begin(), kept.end(), before);
    std::vector<HistorySuggestion> result;
    result.reserve(kept.size());
    for (const auto& c : kept) result.push_back(suggestionOf(c.address));
    return result;
}

std::vector<HistorySuggestion> HistoryIndex::recentlyVisited(int64_t limit) {
    if (limit == 0) return {};
    const bool bounded = limit > 0;
    const auto capacity = static_cast<size_t>(limit);
    settleTimeline();
    // Walking from the newest row, an address first shows at its latest visit. Past the
    // limit, addresses whose latest visit ties with the last one kept still count: the
    // tie is settled by address below.
    std::vector<uint32_t> picked;
    std::unordered_set<uint32_t> seen;
    double cutOff = 0;
    for (auto it = timeline_.rbegin(); it != timeline_.rend(); ++it) {
        if (it->group == kRemoved) continue;
        // With a limit of 2 and the visits A 30, B 20, C 20, D 10, the walk picks A and B, still
        // takes C because it ties with B, and stops at D.
        if (bounded && picked.size() >= capacity && it->visitedAt < cutOff) break;
        const uint32_t a = groupStats_[it->group].address;
        if (!seen.insert(a).second) continue;
        picked.push_back(a);
        cutOff = it->visitedAt;
    }
    std::stable_sort(picked.begin(), picked.end(), [this](uint32_t x, uint32_t y) {
        const double lx = addressStats(x).lastVisit, ly = addressStats(y).lastVisit;
        if (lx != ly) return lx > ly;
        return addresses_[x].url < addresses_[y].url;
    });
    // Cuts only after sorting, so that the address order decides which of the tied ones stay.
    if (bounded && picked.size() > capacity) picked.resize(capacity);
    std::vector<HistorySuggestion> result;
    result.reserve(picked.size());
    for (uint32_t a : picked) result.push_back(suggestionOf(a));
    return result;
}

// Lists single rows, not addresses: a row matches through its address or its title. Limits work as
// in suggest.
std::vector<HistoryEntry> HistoryIndex::listEntries(std::string_view text, int64_t limit) {
    if (limit == 0) return {};
    match(Needle(text));
    const bool bounded = limit > 0;
    const auto capacity = static_cast<size_t>(limit);

    // Newest first: later time, then higher id.
    auto newer = [](const TimeKey& x, const TimeKey& y) { return y < x; };
    std::vector<TimeKey> picks;
    // Many matching rows: they are dense among the newest, so walk from the newest row.
    // Few: collect them and keep the newest.
    if (bounded && matchedRows_ > static_cast<int64_t>(8 * capacity + 256)) {
        // A limit of 100 takes this way from 1,057 matching rows on, since 8 * 100 + 256 = 1,056.
        settleTimeline();
        for (auto it = timeline_.rbegin(); it != timeline_.rend(); ++it) {
            if (it->group == kRemoved) continue;
            // A title under a matched address has no mark of its own, so both marks are checked.
            if (groupMark_[it->group] != generation_ && addressMark_[groupStats_[it->group].address] != generation_)
                continue;
            picks.push_back(*it);
            // The walk runs from newest to oldest, so the picks are already in order and the rest
            // can be skipped.
            if (picks.size() == capacity) break;
        }
    } else {
        // A heap of the newest picks whose top is the oldest kept.
        auto offer = [&](const TimeKey& key) {
            if (!bounded || picks.size() < capacity) {
                picks.push_back(key);
                if (bounded) std::push_heap(picks.begin(), picks.end(), newer);
            } else if (newer(key, picks.front())) {
                std::pop_heap(picks.begin(), picks.end(), newer);
                picks.back() = key;
                std::push_heap(picks.begin(), picks.end(), newer);
            }
        };
        auto offerGroup = [&](uint32_t g) {
            for (const auto& visit : groups_[g].visits) offer({visit.visitedAt, visit.id, g});
        };
        // matchedGroups_ holds no group of a matched address, so the two loops offer no row twice.
        for (uint32_t a : matchedAddresses_)
            for (uint32_t g : addresses_[a].groups) offerGroup(g);
        for (uint32_t g : matchedGroups_) offerGroup(g);
        std::sort(picks.begin(), picks.end(), newer);
    }

    std::vector<HistoryEntry> result;
    result.reserve(picks.size());
    for (const auto& pick : picks)
        result.push_back({pick.id, addresses_[groupStats_[pick.group].address].url, groups_[pick.group].title,
                          dateFromSecondsSince1970(pick.visitedAt)});
    return result;
}

std::vector<HistoryEntry> HistoryIndex::newestEntries(int64_t limit) {
    std::vector<HistoryEntry> result;
    if (limit == 0) return result;
    // A negative limit means no limit, expressed as the largest size so that the loop needs a
    // single test.
    const auto capacity = limit < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(limit);
    settleTimeline();
    for (auto it = timeline_.rbegin(); it != timeline_.rend() && result.size() < capacity; ++it) {
        if (it->group == kRemoved) continue;
        result.push_back({it->id, addresses_[groupStats_[it->group].address].url, groups_[it->group].title,
                          dateFromSecondsSince1970(it->visitedAt)});
    }
    return result;
}

// Gives each address once, at its newest visit, if that is later than "since". The order is newest
// first, and by address within one time.
std::vector<HistorySuggestion> HistoryIndex::newestAddresses(double since, int64_t limit) {
    std::vector<HistorySuggestion> result;
    if (limit == 0) return result;
    const auto capacity = limit < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(limit);
    settleTimeline();
    std::vector<char> seen(addresses_.size(), 0);
    // The visits of one time, newest id first; an address first met among them has
    // its newest visit there.
    struct Pick {
        uint32_t address;
        uint32_t group;
    };
    std::vector<Pick> picks;
    auto it = timeline_.rbegin();
    while (it != timeline_.rend() && result.size() < capacity) {
        if (it->group == kRemoved) {
            ++it;
            continue;
        }
        const double time = it->visitedAt;
        // A visit exactly at "since" is left out. Times only fall from here on, so nothing further
        // can qualify.
        if (!(time > since)) break;
        picks.clear();
        for (; it != timeline_.rend() && it->visitedAt == time; ++it) {
            if (it->group == kRemoved) continue;
            const uint32_t a = groupStats_[it->group].address;
            // The address was already returned for a later time. It is not marked while its own
            // time is being gathered, so that older rows of that time can still replace its title
            // below.
            if (seen[a] == 1) continue;
            // Walking to older ids, the last pick of an address is its oldest row of this time.
            auto same = std::find_if(picks.begin(), picks.end(), [a](const Pick& p) { return p.address == a; });
            if (same != picks.end())
                same->group = it->group;
            else
                picks.push_back({a, it->group});
        }
        std::sort(picks.begin(), picks.end(),
                  [this](const Pick& x, const Pick& y) { return addresses_[x.address].url < addresses_[y.address].url; });
        for (const auto& pick : picks) {
            seen[pick.address] = 1;
            // The limit can be reached in the middle of one time; the address order then decides
            // which are returned.
            if (result.size() == capacity) break;
            // The count covers all visits of the address, also those at or before "since".
            result.push_back({addresses_[pick.address].url, groups_[pick.group].title,
                              addressStats_[pick.address].rowCount, dateFromSecondsSince1970(time)});
        }
    }
    return result;
}

// Copies the living addresses, so the set stays valid when the index changes later.
std::unordered_set<std::string> HistoryIndex::urls() const {
    std::unordered_set<std::string> result;
    result.reserve(addressByURL_.size());
    for (const auto& [url, address] : addressByURL_) result.insert(url);
    return result;
}

}  // namespace quarn
