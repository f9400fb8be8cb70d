#pragma once

#include "base/HttpCall.hpp"
#include "base/HttpClient.hpp"
#include "base/SerialQueue.hpp"
#include "tabs/BlockListError.hpp"
#include "tabs/BlockListSource.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// Bodies of this size or more are refused (the transfer stops at the cap).
inline constexpr size_t kBlockListByteLimit = 30'000'000;
// Hosts kept from one download: the alphabetically smallest.
inline constexpr size_t kBlockListHostLimit = 40'000;

using BlockListDownloadResult = std::expected<std::vector<std::string>, BlockListError>;
// How an update of a list ended: the number of hosts kept, none when the list
// was removed before its download ended (the hosts are dropped), or the error.
using BlockListUpdateResult = std::expected<std::optional<size_t>, BlockListError>;

// Fetches the source's list over HTTPS and parses it (parseBlockList) on
// `parser`'s thread, keeping at most kBlockListHostLimit hosts in ascending
// order. Changes no state: the caller stores the result. Call on the main
// thread; the completion runs there later (never from inside this call)
// unless the returned call is cancelled first, or `parser` is destroyed
// while the list is being parsed.
HttpCall downloadBlockList(HttpClient& client, SerialQueue& parser, const BlockListSource& source,
                           std::function<void(BlockListDownloadResult)> completion);

// The body of a list as text: UTF-8 when it is valid UTF-8 (a leading byte
// order mark dropped), else read as ISO Latin 1.
std::string decodeBlockListBody(std::string_view body);

}  // namespace quarn
