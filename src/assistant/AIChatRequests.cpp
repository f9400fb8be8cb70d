/*
 * Builds the HTTP requests for two styles of model endpoint and reads their answers back into text
 * or a typed error. The provider kind selects the path, the key header and the body layout on the
 * way out, and the answer reader on the way in, so the same configuration must serve both ends of
 * an exchange. Sending is left to the caller, and no state is kept between calls.
 */
#include "assistant/AIChatRequests.hpp"

#include "base/I18n.hpp"
#include "base/Text.hpp"

namespace quarn {

namespace {

// The base address with `component` appended to its path, joined by exactly
// one "/". The fragment is never sent.
std::string appendingPathComponent(const Url& base, std::string_view component) {
    // Trailing slashes are dropped first, so base paths "/v1", "/v1/" and "/v1//" joined with
    // "models" all end in "/v1/models".
    std::string address = base.withoutFragment().absoluteString();
    // Validated addresses carry no query, so the address ends with its path.
    while (address.ends_with('/')) address.pop_back();
    address += '/';
    address += component;
    return address;
}

std::string origin(const Url& url) {
    return url.scheme() + "://" + url.host() + (url.port() ? ":" + std::to_string(*url.port()) : std::string());
}

// A key must never reach another server, so a request with one follows no
// redirect; one without a key stays within its own origin.
HttpRequest::RedirectPolicy redirectPolicy(bool carriesKey) {
    if (carriesKey) return HttpRequest::RedirectPolicy::dontFollow();
    // Each hop is compared with the address it comes from, so a chain of redirects cannot drift to
    // another origin. The scheme counts too: a step from https to http is refused, as is an
    // address that does not parse.
    return HttpRequest::RedirectPolicy::followIf([](const HttpRequest::Redirect& redirect) {
        auto from = Url::parse(redirect.from);
        auto to = Url::parse(redirect.to);
        return from && to && origin(*from) == origin(*to);
    });
}

Json messageObject(std::string_view role, std::string_view content) {
    Json j = Json::object();
    j["role"] = std::string(role);
    j["content"] = std::string(content);
    return j;
}

// The pointer refers into the given object and is valid only while that object lives unchanged. An
// absent member gives a null pointer, but a member holding JSON null gives a real one, so callers
// still check the type.
const Json* memberOf(const Json& object, std::string_view key) {
    auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

bool isText(const Json* value, std::string_view expected) {
    return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

std::expected<std::string, AIError> anthropicAnswer(const Json& object) {
    const Json* stopReason = memberOf(object, "stop_reason");
    // Checked before the content, so a refusal is reported as such even when text came with it or
    // the content is missing. The explanation is optional and stays empty if absent.
    if (isText(stopReason, "refusal")) {
        std::string explanation;
        const Json* details = memberOf(object, "stop_details");
        if (details && details->is_object()) {
            const Json* text = memberOf(*details, "explanation");
            if (text && text->is_string()) explanation = text->get<std::string>();
        }
        return std::unexpected(AIError::refused(std::move(explanation)));
    }
    const Json* content = memberOf(object, "content");
    if (!content || !content->is_array()) return std::unexpected(AIError::malformedResponse());
    std::string answer;
    for (const Json& item : *content) {
        if (!item.is_object()) return std::unexpected(AIError::malformedResponse());
        // Items of other types are skipped, and text items are joined without a separator: "Hel"
        // and "lo" give "Hello". An item that is not an object fails the whole answer.
        if (!isText(memberOf(item, "type"), "text")) continue;
        const Json* text = memberOf(item, "text");
        if (text && text->is_string()) answer += text->get_ref<const std::string&>();
    }
    // Text that was cut off by the token limit is still returned; the truncated error is only for
    // an answer that reached the limit with no text at all.
    if (!answer.empty()) return answer;
    if (isText(stopReason, "max_tokens")) return std::unexpected(AIError::truncated());
    return std::unexpected(AIError::emptyResponse());
}

std::expected<std::string, AIError> openAIAnswer(const Json& object) {
    const Json* choices = memberOf(object, "choices");
    if (!choices || !choices->is_array() || choices->empty()) return std::unexpected(AIError::malformedResponse());
    for (const Json& choice : *choices)
        if (!choice.is_object()) return std::unexpected(AIError::malformedResponse());
    // Only the first choice supplies the answer, though all of them had to be objects to get here.
    const Json* message = memberOf(choices->front(), "message");
    if (!message || !message->is_object()) return std::unexpected(AIError::malformedResponse());
    const Json* refusal = memberOf(*message, "refusal");
    // A null or empty refusal counts as none, so a normal answer that carries the member still
    // passes.
    if (refusal && refusal->is_string() && !refusal->get_ref<const std::string&>().empty())
        return std::unexpected(AIError::refused(refusal->get<std::string>()));
    const Json* content = memberOf(*message, "content");
    std::string answer = content && content->is_string() ? content->get<std::string>() : std::string();
    if (answer.empty()) return std::unexpected(AIError::emptyResponse());
    return answer;
}

}  // namespace

std::expected<HttpRequest, AIError> makeChatRequest(const AIProviderConfig& config, const std::optional<std::string>& apiKey,
                                                    std::string_view system, const std::vector<AIMessage>& messages) {
    // Configuration problems are reported before a missing key, so the user is told about the key
    // only once the record itself is usable.
    if (auto message = config.validationMessage()) return std::unexpected(AIError::invalidConfiguration(*message));
    auto base = config.endpointURL();
    if (!base) return std::unexpected(AIError::invalidConfiguration(tr("The endpoint address is not a valid URL.")));
    // The trimmed key is used from here on. A key of blanks counts as none: it fails if one is
    // required, otherwise the request goes out without a key header.
    std::string key(apiKey ? text::trimWhitespace(*apiKey) : std::string_view());
    if (config.requiresKey && key.empty()) return std::unexpected(AIError::missingKey());

    Json body = Json::object();
    Json list = Json::array();
    HttpHeaders headers{{"Content-Type", "application/json"}};
    std::string address;
    switch (config.kind) {
    case AIProviderKind::anthropic:
        address = appendingPathComponent(*base, "v1/messages");
        if (!key.empty()) headers.add("x-api-key", key);
        headers.add("anthropic-version", std::string(kAnthropicVersion));
        body["max_tokens"] = kAnthropicMaxTokens;
        // This endpoint takes the system text as a field of its own, whereas the other takes it as
        // the first entry of the message list.
        body["system"] = std::string(system);
        break;
    case AIProviderKind::openAICompatible:
        address = appendingPathComponent(*base, "chat/completions");
        if (!key.empty()) headers.add("Authorization", "Bearer " + key);
        body["stream"] = false;
        // Must be added before the loop below, which appends the conversation in order after it.
        list.push_back(messageObject("system", system));
        break;
    }
    for (const AIMessage& message : messages) list.push_back(messageObject(enumText(message.role), message.content));
    body["messages"] = std::move(list);
    body["model"] = config.model;

    HttpRequest request;
    request.method = "POST";
    request.url = std::move(address);
    request.headers = std::move(headers);
    request.body = json::write(body);
    request.idleTimeout = kChatIdleTimeout;
    request.totalTimeout = kChatTotalTimeout;
    // Follows from whether a key header was really added, not from whether the configuration
    // requires one.
    request.redirects = redirectPolicy(!key.empty());
    return request;
}

std::optional<HttpRequest> makeModelsRequest(const AIProviderConfig& config, const std::optional<std::string>& apiKey) {
    // Asks only about the endpoint, not the full validation, so the probe works before a model is
    // chosen. A missing key is no error here; the request is then sent without one.
    if (config.endpointProblem()) return std::nullopt;
    auto base = config.endpointURL();
    if (!base) return std::nullopt;

    HttpRequest request;
    request.method = "GET";
    bool withKey = apiKey && !apiKey->empty();
    switch (config.kind) {
    case AIProviderKind::anthropic:
        request.url = appendingPathComponent(*base, "v1/models");
        if (withKey) {
            request.headers.add("x-api-key", *apiKey);
            request.headers.add("anthropic-version", std::string(kAnthropicVersion));
        }
        break;
    case AIProviderKind::openAICompatible:
        request.url = appendingPathComponent(*base, "models");
        if (withKey) request.headers.add("Authorization", "Bearer " + *apiKey);
        break;
    }
    // All three limits are set so that neither a slow connection nor a trickling answer can hold
    // the probe beyond three seconds.
    request.connectTimeout = kModelsTimeout;
    request.idleTimeout = kModelsTimeout;
    request.totalTimeout = kModelsTimeout;
    request.redirects = redirectPolicy(withKey);
    return request;
}

std::expected<std::string, AIError> parseAnswer(std::string_view body, int status, AIProviderKind kind) {
    std::optional<Json> object;
    // A body that is not JSON is no failure yet, because the status decides: with 200 it becomes a
    // malformed response, with 502 an HTTP error with an empty message.
    try {
        Json parsed = json::parse(body);
        if (parsed.is_object()) object = std::move(parsed);
    } catch (const std::exception&) {
    }

    if (status >= 200 && status <= 299) {
        if (!object) return std::unexpected(AIError::malformedResponse());
        return kind == AIProviderKind::anthropic ? anthropicAnswer(*object) : openAIAnswer(*object);
    }

    // Two error shapes are understood, an object with a "message" text and a plain text. Anything
    // else leaves the message empty, and the status alone is reported.
    std::string message;
    if (object) {
        if (const Json* error = memberOf(*object, "error")) {
            if (error->is_object()) {
                const Json* text = memberOf(*error, "message");
                if (text && text->is_string()) message = text->get<std::string>();
            } else if (error->is_string()) {
                message = error->get<std::string>();
            }
        }
    }
    // Status 0 ends here too. The cut counts user-perceived characters, not bytes, so it does not
    // split an accented letter or an emoji.
    return std::unexpected(
        AIError::http(status, std::string(text::prefixGraphemes(message, kMaxProviderMessageCharacters))));
}

}  // namespace quarn
