#include "windows/presenters/KeyedRows.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace quarn {

RowSplice spliceRows(const std::vector<KeyedRow>& before, const std::vector<KeyedRow>& after) {
    const size_t shorter = std::min(before.size(), after.size());
    size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return {prefix, before.size() - prefix - suffix, after.size() - prefix - suffix};
}

namespace {

constexpr long kMostEdits = 256;

}  // namespace

std::vector<RowSplice> fewSplices(const std::vector<KeyedRow>& before, const std::vector<KeyedRow>& after,
                                  size_t most) {
    const RowSplice outer = spliceRows(before, after);
    if (outer.empty()) return {};
    if (outer.removed == 0 || outer.added == 0 || most <= 1) return {outer};
    const size_t n = outer.removed, m = outer.added, start = outer.position;

    // Rows compare as small numbers: equal rows get the same one.
    std::unordered_map<std::string_view, std::vector<std::pair<const KeyedRow*, uint32_t>>> seen;
    uint32_t nextID = 0;
    auto idOf = [&](const KeyedRow& row) {
        auto& same = seen[row.key];
        for (const auto& [other, id] : same)
            if (other->content == row.content) return id;
        same.emplace_back(&row, nextID);
        return nextID++;
    };
    std::vector<uint32_t> a(n), b(m);
    for (size_t i = 0; i < n; ++i) a[i] = idOf(before[start + i]);
    const uint32_t idsOfBefore = nextID;
    for (size_t j = 0; j < m; ++j) b[j] = idOf(after[start + j]);

    // Myers' greedy diff, keeping each round's furthest reaches to walk back
    // through; the bound on rounds keeps the work near that of reading the lists.
    const long N = static_cast<long>(n), M = static_cast<long>(m);
    // The rounds kept grow with the square of the edits: beyond a few hundred
    // edits one splice serves as well, since a list keeps the widgets of rows
    // that come back as they were whatever the splices.
    const long limit = std::min<long>({N + M - 1, std::max<long>(32, 2'000'000 / (N + M)), kMostEdits});
    // Every row the two share at most saves one deletion and one insertion:
    // lists that share too few to come within the bound are not compared.
    std::vector<uint32_t> left(idsOfBefore, 0);
    for (uint32_t id : a) ++left[id];
    long shared = 0;
    for (uint32_t id : b)
        if (id < idsOfBefore && left[id] > 0) --left[id], ++shared;
    if (N + M - 2 * shared > limit) return {outer};
    const long offset = limit + 1;
    std::vector<long> reach(static_cast<size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long>> rounds;
    long found = -1;
    for (long d = 0; d <= limit && found < 0; ++d) {
        for (long k = -d; k <= d; k += 2) {
            const bool down = k == -d || (k != d && reach[offset + k - 1] < reach[offset + k + 1]);
            long x = down ? reach[offset + k + 1] : reach[offset + k - 1] + 1;
            long y = x - k;
            while (x < N && y < M && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) ++x, ++y;
            reach[offset + k] = x;
            if (x >= N && y >= M) {
                found = d;
                break;
            }
        }
        rounds.emplace_back(reach.begin() + (offset - d), reach.begin() + (offset + d + 1));
    }
    if (found < 0) return {outer};

    // Back from the end: each edit deletes the row of `before` at x, or inserts
    // a row of `after` before it.
    struct Edit {
        long x;
        bool deletes;
    };
    std::vector<Edit> edits;
    long x = N, y = M;
    for (long d = found; d > 0; --d) {
        const auto& previous = rounds[static_cast<size_t>(d - 1)];
        const auto at = [&](long k) { return previous[static_cast<size_t>(k + d - 1)]; };
        const long k = x - y;
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const long priorK = down ? k + 1 : k - 1;
        x = at(priorK);
        y = x - priorK;
        edits.push_back({x, !down});
    }
    std::reverse(edits.begin(), edits.end());

    // Edits at one place make one splice; positions move by what came before.
    std::vector<RowSplice> splices;
    long shift = 0;
    for (size_t i = 0; i < edits.size();) {
        const long place = edits[i].x;
        long deleted = 0, inserted = 0;
        while (i < edits.size() && edits[i].deletes && edits[i].x == place + deleted) ++deleted, ++i;
        while (i < edits.size() && !edits[i].deletes && edits[i].x == place + deleted) ++inserted, ++i;
        splices.push_back({start + static_cast<size_t>(place + shift), static_cast<size_t>(deleted),
                           static_cast<size_t>(inserted)});
        shift += inserted - deleted;
    }
    // Merges the two splices with the fewest unchanged rows between them, as one
    // splice that replaces those rows too.
    while (splices.size() > most) {
        size_t best = 0, bestGap = SIZE_MAX;
        for (size_t i = 0; i + 1 < splices.size(); ++i) {
            const size_t gap = splices[i + 1].position - (splices[i].position + splices[i].added);
            if (gap < bestGap) bestGap = gap, best = i;
        }
        RowSplice& first = splices[best];
        const RowSplice& second = splices[best + 1];
        first.removed += bestGap + second.removed;
        first.added += bestGap + second.added;
        splices.erase(splices.begin() + static_cast<ptrdiff_t>(best) + 1);
    }
    return splices;
}

}  // namespace quarn
