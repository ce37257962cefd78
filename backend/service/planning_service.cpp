/*
 * Handles POST /ai/organize without any HTTP library: organize checks the bearer token against the
 * TokenStore, parses and shape-checks the JSON body, then plans through the forwarder, falling
 * back to rules_planner or answering 503 according to on_failure_. Every answer is a ServiceReply
 * holding a status and JSON text, with error texts wrapped by detail_body. The whole request runs
 * inside one try block, so an exception becomes a 500 reply instead of escaping into the server's
 * worker.
 */
#include "service/planning_service.h"

#include "service/rules_planner.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcService, "backend.service")

using nlohmann::json;

namespace {

// Shorthand for an error reply whose body is {"detail": text}.
ServiceReply failure(int status, std::string_view detail)
{
    return {status, PlanningService::detail_body(detail)};
}

// Strips spaces and tabs at both ends only; empty or all-blank input gives an empty view, and "
// Bearer x \t" gives "Bearer x".
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The request body's problem, or an empty text when it has the expected shape.
std::string shape_problem(const json &request)
{
    // Checks run in order and the first problem is returned, so a bad entry 3 is reported only
    // after "files" and "base_path" pass and entries 0 to 2 are objects with a text path.
    if (!request.is_object())
        return "The request body must be a JSON object.";
    const auto files = request.find("files");
    if (files == request.end() || !files->is_array())
        return "The request needs \"files\", an array of file entries.";
    const auto base_path = request.find("base_path");
    if (base_path == request.end() || !base_path->is_string())
        return "The request needs \"base_path\", the folder being organized, as text.";
    for (size_t i = 0; i < files->size(); ++i) {
        const json &entry = (*files)[i];
        const auto path = entry.is_object() ? entry.find("path") : entry.end();
        if (!entry.is_object() || path == entry.end() || !path->is_string())
            return "Entry " + std::to_string(i) + " of \"files\" is not an object with a \"path\" text.";
    }
    return {};
}

} // namespace

PlanningService::PlanningService(TokenStore tokens) : tokens_(std::move(tokens)) {}

void PlanningService::set_forwarder(PlanForwarder forwarder, ForwarderFailure on_failure)
{
    forwarder_ = std::move(forwarder);
    on_failure_ = on_failure;
}

// For "  bEaReR   abc ", trimming gives "bEaReR   abc", the first six letters match "bearer"
// ignoring case, position 6 is a space and the trimmed rest is "abc". "Bearer" alone or "Basic
// abc" gives nothing. The result views the caller's text.
std::optional<std::string_view> PlanningService::bearer_token(std::string_view authorization)
{
    authorization = trimmed(authorization);
    constexpr std::string_view scheme = "bearer";
    // At least the scheme, one space and one more character are needed; e.g. "Bearer " (7
    // characters) is refused.
    if (authorization.size() <= scheme.size() + 1)
        return std::nullopt;
    for (size_t i = 0; i < scheme.size(); ++i) {
        if (char(std::tolower(static_cast<unsigned char>(authorization[i]))) != scheme[i])
            return std::nullopt;
    }
    if (authorization[scheme.size()] != ' ')
        return std::nullopt;
    const std::string_view token = trimmed(authorization.substr(scheme.size() + 1));
    if (token.empty())
        return std::nullopt;
    return token;
}

std::string PlanningService::detail_body(std::string_view text)
{
    // The replace handler substitutes invalid UTF-8 instead of throwing, so any detail text can be
    // serialised.
    return json{{"detail", std::string(text)}}.dump(-1, ' ', true,
                                                    json::error_handler_t::replace);
}

ServiceReply PlanningService::organize(std::string_view authorization, std::string_view body) const
{
    try {
        // The token is checked before the body is parsed, so a request without a valid token gets
        // 401 whatever its body is.
        const auto token = bearer_token(authorization);
        if (!token) {
            return failure(401, "Missing access token. Send it as \"Authorization: Bearer "
                                "<token>\".");
        }
        if (!tokens_.verify(*token))
            return failure(401, "The access token is not valid.");

        // With exceptions off, malformed JSON yields a discarded value, tested on the next line.
        const json request = json::parse(body, nullptr, /*allow_exceptions=*/false);
        if (request.is_discarded())
            return failure(400, "The request body is not valid JSON.");
        if (const std::string problem = shape_problem(request); !problem.empty())
            return failure(400, problem);

        const json &files = request.at("files");
        const std::string base_path = request.at("base_path").get<std::string>();
        QElapsedTimer timer;
        timer.start();
        json plan;
        const char *engine = "rules";
        // The forwarder is consulted only when one is set and the file list is non-empty; an empty
        // list goes straight to the rules.
        if (forwarder_ && !files.empty()) {
            std::optional<json> forwarded;
            // A forwarder that throws is logged and then treated like one that returned nothing,
            // so the fallback choice below still applies.
            try {
                forwarded = forwarder_(files, base_path);
            } catch (const std::exception &error) {
                qCCritical(lcService).noquote()
                    << "The model provider failed:" << QString::fromUtf8(error.what());
            }
            // A non-array result and an empty array both count as no plan.
            if (forwarded && forwarded->is_array() && !forwarded->empty()) {
                plan = std::move(*forwarded);
                engine = "model";
            } else if (on_failure_ == ForwarderFailure::ServiceUnavailable) {
                qCCritical(lcService) << "The model provider returned no plan; answering 503.";
                return failure(503, "The model provider did not return a plan.");
            } else {
                qCInfo(lcService) << "The model provider returned no plan; using the rules.";
            }
        }
        // The plan is still null unless the forwarder's result was taken, so this runs for the
        // rules engine and for the UseRules fallback.
        if (plan.is_null())
            plan = rules_planner::make_plan(files, base_path);
        qCInfo(lcService).noquote()
            << QStringLiteral("Planned %1 of %2 files by %3 in %4 ms")
                   .arg(plan.size())
                   .arg(files.size())
                   .arg(QLatin1String(engine))
                   .arg(timer.elapsed());
        // The success body is {"plan": [...]}, serialised with the same UTF-8 replacement as
        // detail_body.
        return {200, json{{"plan", std::move(plan)}}.dump(-1, ' ', true,
                                                          json::error_handler_t::replace)};
    } catch (const std::exception &error) {
        qCCritical(lcService).noquote()
            << "Request failed:" << QString::fromUtf8(error.what());
        return failure(500, "The planning service failed to handle the request.");
    }
}
