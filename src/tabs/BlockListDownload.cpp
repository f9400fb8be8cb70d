#include "tabs/BlockListDownload.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"
#include "tabs/BlockListParser.hpp"

#include <chrono>

namespace quarn {

namespace {

bool isHttpsAddress(std::string_view address) {
    auto url = Url::parse(address);
    return url && url->scheme() == "https";
}

}  // namespace

std::string decodeBlockListBody(std::string_view body) {
    if (text::isValidUtf8(body)) {
        if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
        return std::string(body);
    }
    std::string decoded;
    decoded.reserve(body.size() + body.size() / 8);
    for (char byte : body) text::appendUtf8(decoded, static_cast<unsigned char>(byte));
    return decoded;
}

HttpCall downloadBlockList(HttpClient& client, SerialQueue& parser, const BlockListSource& source,
                           std::function<void(BlockListDownloadResult)> completion) {
    if (!source.hasValidURL()) {
        HttpCall refused;
        parser.scheduler().post([refused, completion = std::move(completion)] {
            if (!refused.isCancelled()) completion(std::unexpected(BlockListError::httpsRequired()));
        });
        return refused;
    }

    HttpRequest request = HttpRequest::get(source.url);
    request.connectTimeout = std::chrono::seconds(60);
    request.idleTimeout = std::chrono::seconds(60);
    // A large list on a slow line may take longer than the 60 s without data
    // that count as a stall; the whole transfer still has a bound.
    request.totalTimeout = std::chrono::minutes(10);
    request.maxBodyBytes = kBlockListByteLimit - 1;
    // The list must come over HTTPS all the way, redirects included.
    request.redirects = HttpRequest::RedirectPolicy::followIf(
        [](const HttpRequest::Redirect& redirect) { return isHttpsAddress(redirect.to); });

    HttpCall call;
    client.send(std::move(request), call, [&parser, call, completion = std::move(completion)](HttpResult result) {
        if (!result) {
            switch (result.error().kind) {
            case HttpError::Kind::TooLarge:
                completion(std::unexpected(BlockListError::listUnavailable()));
                return;
            case HttpError::Kind::RedirectRefused:
                completion(std::unexpected(BlockListError::httpsRequired()));
                return;
            default:
                completion(std::unexpected(BlockListError::transportFailed(std::move(result.error()))));
                return;
            }
        }
        if (result->status != 200 || result->body.size() >= kBlockListByteLimit) {
            completion(std::unexpected(BlockListError::listUnavailable()));
            return;
        }
        // Reading a long list takes longer than a frame.
        parser.async(
            [body = std::move(result->body)]() -> BlockListDownloadResult {
                try {
                    std::vector<std::string> hosts = parseBlockList(decodeBlockListBody(body));
                    if (hosts.size() > kBlockListHostLimit) hosts.resize(kBlockListHostLimit);
                    return hosts;
                } catch (const std::exception&) {
                    // Out of memory, say: the list is not taken, nothing else is lost.
                    return std::unexpected(BlockListError::listUnavailable());
                }
            },
            [call, completion](BlockListDownloadResult parsed) {
                if (!call.isCancelled()) completion(std::move(parsed));
            });
    });
    return call;
}

}  // namespace quarn
