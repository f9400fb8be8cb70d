/*
 * Pins down what a write and a later read promise when keys are replaced, removed or never stored,
 * then repeats the round trip from eight threads at once. Each thread owns one key, which only it
 * touches, and all of them overwrite a shared one.
 */
#include "app/InMemorySecretStore.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quarn {
namespace {

TEST(InMemorySecretStoreTest, WritesReadsAndDeletesOnAnEmptyValue) {
    InMemorySecretStore store;
    SecretStore& secrets = store;
    EXPECT_EQ(secrets.read("key"), std::nullopt);
    EXPECT_TRUE(secrets.write("first", "key"));
    EXPECT_TRUE(secrets.write("second", "key"));
    EXPECT_EQ(secrets.read("key"), "second");
    EXPECT_EQ(secrets.read("other"), std::nullopt);

    EXPECT_TRUE(secrets.write("", "key"));
    EXPECT_EQ(secrets.read("key"), std::nullopt);
    EXPECT_TRUE(secrets.write("again", "key"));
    EXPECT_TRUE(secrets.write(std::nullopt, "key"));
    EXPECT_EQ(secrets.read("key"), std::nullopt);
    EXPECT_TRUE(secrets.write(std::nullopt, "never-stored"));

    // Values are kept exactly, blanks included.
    EXPECT_TRUE(secrets.write("  sk-1 \n", "key"));
    EXPECT_EQ(secrets.read("key"), "  sk-1 \n");
}

TEST(InMemorySecretStoreTest, IsSafeToUseFromManyThreads) {
    InMemorySecretStore store;
    constexpr int kThreads = 8, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&store, t] {
            const std::string own = "item-" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                store.write(std::to_string(i), own);
                EXPECT_EQ(store.read(own), std::to_string(i));
                store.write(std::to_string(t), "shared");
                auto shared = store.read("shared");
                // Thread numbers run from 0 to 7, so whichever thread wrote last, the shared value
                // is one digit. Nobody deletes this key, so it cannot be absent after the write
                // above.
                EXPECT_TRUE(shared && shared->size() == 1);
                if (i % 3 == 0) store.write(std::nullopt, own);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // The last round is i = 1999, and 1999 % 3 is 1, so its value is not deleted. With kRounds at
    // 1999 the last i would be 1998, which divides by 3, and the key would be gone.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(store.read("item-" + std::to_string(t)), std::to_string(kRounds - 1));
}

}  // namespace
}  // namespace quarn
