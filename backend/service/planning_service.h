#pragma once

#include "service/token_store.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// One answer of the service: an HTTP status and a JSON body ({"plan": [...]} on success,
// {"detail": "..."} on failure).
struct ServiceReply {
    int status = 200;
    std::string body;
};

// A source of plans beside the built-in rules, such as a model provider. Gets the compact
// file entries and the base folder; returns the plan array, or nothing when it failed.
// Called on the server's worker threads, possibly several at once.
using PlanForwarder =
    std::function<std::optional<nlohmann::json>(const nlohmann::json &files,
                                                 const std::string &base_path)>;

// What to do when the forwarder fails.
enum class ForwarderFailure {
    UseRules,        // answer with the rules' plan (the default)
    ServiceUnavailable, // answer 503
};

// The request handling of POST /ai/organize, independent of any HTTP library:
// authorisation, body checks and planning. Thread-safe; one object serves every worker.
class PlanningService {
public:
    explicit PlanningService(TokenStore tokens);

    // Plans go to `forwarder` first; see ForwarderFailure for when it fails or proposes
    // nothing for a non-empty folder.
    void set_forwarder(PlanForwarder forwarder,
                       ForwarderFailure on_failure = ForwarderFailure::UseRules);

    // `authorization` is the request's Authorization header (empty when absent), `body`
    // the request body. 401 for a missing or wrong token, 400 for a body that is not
    // {"files": [objects], "base_path": text}, 503 when the forwarder fails and may not
    // fall back, 200 with the plan otherwise.
    ServiceReply organize(std::string_view authorization, std::string_view body) const;

    // The token of "Bearer <token>" (scheme in any letter case), or nothing.
    static std::optional<std::string_view> bearer_token(std::string_view authorization);

    // {"detail": text}, serialised.
    static std::string detail_body(std::string_view text);

    const TokenStore &tokens() const { return tokens_; }

private:
    TokenStore tokens_;
    PlanForwarder forwarder_;
    ForwarderFailure on_failure_ = ForwarderFailure::UseRules;
};
