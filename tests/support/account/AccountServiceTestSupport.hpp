/*
 * Helpers for account service tests: readable printing, canned values, and waiting for
 * asynchronous operations. The waiting helpers start an operation, then run the scheduler on the
 * test's thread until the callback has stored its outcome in a local variable. A callback that
 * does not come within the scheduler's limit becomes a test failure, not a hang.
 */
#pragma once

#include "account/AccountService.hpp"
#include "account/SyncKeyStatus.hpp"
#include "base/Base64.hpp"
#include "support/WaitableScheduler.hpp"
#include "sync/Hpke.hpp"
#include "sync/SyncCrypto.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quarn {

// Stands in the type's own namespace, where GoogleTest finds it by argument-dependent lookup.
inline void PrintTo(const SyncKeyStatus& status, std::ostream* os) { *os << describe(status); }

namespace test {

inline DeviceDescription testDevice() { return {"Test Computer", "linux", "Test Model", "1.0"}; }

inline AccountService::SessionResponse sessionAnswer(std::string userId, std::string deviceId, std::string token,
                                                     double expiresAt, bool initialized) {
    return {std::move(token), expiresAt, AccountUser{userId, "User " + userId, std::nullopt}, std::move(deviceId),
            {initialized, false}};
}

// The approval code of the device key stored as base64.
inline std::string approvalCodeOfStoredKey(const std::string& privateKeyBase64) {
    auto bytes = base64::decode(privateKeyBase64);
    // Bad input gives a marker text instead of an exception, so a comparison with the expected
    // code fails and shows the reason.
    if (!bytes) return "<not base64>";
    auto key = SecretKey::fromBytes(*bytes);
    if (!key) return "<not 32 bytes>";
    return SyncCrypto::approvalCode(base64::encode(Hpke::publicKey(*key)));
}

// Runs the main thread until the operation's completion has run.
template <typename T>
AccountService::Result<T> await(WaitableScheduler& scheduler,
                                const std::function<void(AccountService::Completion<T>)>& start) {
    std::optional<AccountService::Result<T>> result;
    start([&](AccountService::Result<T> r) { result = std::move(r); });
    EXPECT_TRUE(scheduler.runUntil([&] { return result.has_value(); })) << "no completion";
    // EXPECT_TRUE does not stop the test, so the caller still needs a value: an error stands in
    // for the missing result.
    if (!result) return std::unexpected(AccountService::Error(BackendCancelled{}));
    return std::move(*result);
}

// The same wait for operations that report completion without a result.
inline void awaitDone(WaitableScheduler& scheduler, const std::function<void(std::function<void()>)>& start) {
    bool done = false;
    start([&] { done = true; });
    EXPECT_TRUE(scheduler.runUntil([&] { return done; })) << "not done";
}

}  // namespace test
}  // namespace quarn
