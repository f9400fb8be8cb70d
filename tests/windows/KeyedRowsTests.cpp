#include "windows/presenters/KeyedRows.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>

namespace quarn {
void PrintTo(const RowSplice& s, std::ostream* out) {
    *out << "{" << s.position << ", " << s.removed << ", " << s.added << "}";
}
}  // namespace quarn

using namespace quarn;

namespace {

// Rows from letters: the key is the letter, the content its upper case; a '*'
// after a letter changes its content and keeps its key.
std::vector<KeyedRow> rowsOf(const std::string& letters) {
    std::vector<KeyedRow> rows;
    for (size_t i = 0; i < letters.size(); ++i) {
        if (letters[i] == '*') continue;
        const bool changed = i + 1 < letters.size() && letters[i + 1] == '*';
        rows.push_back({std::string(1, letters[i]), changed ? "changed" : std::string(1, char(letters[i] - 32))});
    }
    return rows;
}

// Plays the splices on `before` as the list model does, taking the added rows from `after`.
std::vector<KeyedRow> apply(std::vector<KeyedRow> before, const std::vector<KeyedRow>& after,
                            const std::vector<RowSplice>& splices) {
    for (const auto& s : splices) {
        EXPECT_LE(s.position + s.removed, before.size());
        EXPECT_LE(s.position + s.added, after.size());
        before.erase(before.begin() + long(s.position), before.begin() + long(s.position + s.removed));
        before.insert(before.begin() + long(s.position), after.begin() + long(s.position),
                      after.begin() + long(s.position + s.added));
    }
    return before;
}

TEST(FewSplices, TouchOnlyTheRowsThatChanged) {
    struct Case {
        const char* before;
        const char* after;
        size_t most;
        std::vector<RowSplice> splices;
    };
    const Case cases[] = {
        {"abcdef", "abcdef", 4, {}},
        {"", "abc", 4, {{0, 0, 3}}},
        {"abc", "", 4, {{0, 3, 0}}},
        // A deleted row in the middle; the rows after it stay.
        {"abcdef", "abdef", 4, {{2, 1, 0}}},
        // A visit deleted from a capped list: the next one comes in at the end.
        {"abcdef", "abdefg", 4, {{2, 1, 0}, {5, 0, 1}}},
        {"abcdef", "abdefg", 1, {{2, 4, 4}}},
        // A changed row is replaced where it is.
        {"abcdef", "abc*def", 4, {{2, 1, 1}}},
        // A narrowing search keeps the rows that still match…
        {"abcdefgh", "bdgh", 4, {{0, 1, 0}, {1, 1, 0}, {2, 2, 0}}},
        // …and with fewer splices allowed, the closest ones merge.
        {"abcdefgh", "bdgh", 2, {{0, 3, 1}, {2, 2, 0}}},
        {"abc", "xyz", 4, {{0, 3, 3}}},
    };
    for (const auto& c : cases) {
        const auto before = rowsOf(c.before), after = rowsOf(c.after);
        const auto splices = fewSplices(before, after, c.most);
        EXPECT_EQ(splices, c.splices) << c.before << " -> " << c.after << " in " << c.most;
        EXPECT_EQ(apply(before, after, splices), after) << c.before << " -> " << c.after;
    }
}

TEST(FewSplices, AnyTwoListsComeOutEqualWithinTheBoundAndNoWorseThanOneSplice) {
    std::mt19937 random(3);
    for (int round = 0; round < 400; ++round) {
        // Few distinct letters, so that rows repeat and the lists share a lot.
        auto list = [&] {
            std::string letters;
            const size_t size = random() % 40;
            for (size_t i = 0; i < size; ++i) {
                letters += char('a' + random() % 6);
                if (random() % 8 == 0) letters += '*';
            }
            return rowsOf(letters);
        };
        const auto before = list(), after = list();
        const size_t most = 1 + random() % 5;
        const auto splices = fewSplices(before, after, most);
        ASSERT_EQ(apply(before, after, splices), after) << round;
        EXPECT_LE(splices.size(), most) << round;
        const RowSplice one = spliceRows(before, after);
        size_t touched = 0;
        for (const auto& s : splices) touched += s.removed + s.added;
        EXPECT_LE(touched, one.removed + one.added) << round;
    }
}

// Lists of a few hundred rows, as a search typed one key at a time gives: those
// that differ in a few blocks get a splice per block; those that share only a
// few rows, or share rows in another order, get the one splice.
TEST(FewSplices, ListsThatDifferThroughoutGetOneSplice) {
    auto numbered = [](const std::string& prefix, int from, int to) {
        std::vector<KeyedRow> rows;
        for (int i = from; i < to; ++i) rows.push_back({prefix + std::to_string(i), "v"});
        return rows;
    };
    const auto before = numbered("r", 0, 300);
    auto blocks = before;
    blocks.erase(blocks.begin() + 10, blocks.begin() + 60);
    const auto inserted = numbered("n", 0, 40);
    blocks.insert(blocks.begin() + 150, inserted.begin(), inserted.end());
    auto fewShared = numbered("n", 0, 300);
    for (int i : {5, 100, 250}) fewShared[static_cast<size_t>(i)] = before[static_cast<size_t>(i)];
    const std::vector<KeyedRow> reversed(before.rbegin(), before.rend());
    struct Case {
        const char* what;
        const std::vector<KeyedRow>& after;
        std::vector<RowSplice> splices;
    };
    const Case cases[] = {
        {"a block deleted, another inserted", blocks, {{10, 50, 0}, {150, 0, 40}}},
        {"three rows shared", fewShared, {{0, 300, 300}}},
        {"every row shared, in reverse", reversed, {{0, 300, 300}}},
    };
    for (const auto& c : cases) {
        const auto splices = fewSplices(before, c.after, 4);
        EXPECT_EQ(splices, c.splices) << c.what;
        EXPECT_EQ(apply(before, c.after, splices), c.after) << c.what;
    }
}

TEST(FewSplices, LongListsThatShareNothingGetOneSplice) {
    std::vector<KeyedRow> before, after;
    for (int i = 0; i < 20'000; ++i) {
        before.push_back({"old" + std::to_string(i), ""});
        after.push_back({"new" + std::to_string(i), ""});
    }
    EXPECT_EQ(fewSplices(before, after, 4), (std::vector<RowSplice>{{0, 20'000, 20'000}}));
}

}  // namespace
