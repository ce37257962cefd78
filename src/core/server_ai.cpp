/*
 * ServerPlannerThread sends the compacted file list and the base path as JSON to api_base +
 * "/ai/organize" with a bearer token. The call uses the blocking post_json on the thread's own
 * run, and the outcome becomes either plan_ready or error_occurred. Network outcomes map to fixed
 * user messages. A 200 body must be an object whose optional "plan" is an array, and that array
 * goes through QJsonDocument into plan_from_json. A 401, a 503 and any other status produce
 * messages that use the server's "detail" field where one exists. The cancel flag reaches
 * post_json, so a pending request ends early and no signal is emitted.
 */
#include "core/server_ai.h"

#include "core/json_http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <exception>

Q_LOGGING_CATEGORY(lcServerAi, "core.server_ai")

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

std::string to_std(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

// ordered_json keeps insertion order, so every entry starts with path, type and extension; a null
// file gets empty strings for these. DateTimeOriginal is added only for images with a non-empty
// value. A summary is added only for documents and is cut to 120 code points, so a surrogate pair
// is never split.
ordered_json compact_entries(const FileInfoList &files)
{
    ordered_json list = ordered_json::array();
    for (const FileInfoPtr &file : files) {
        ordered_json entry = ordered_json::object();
        entry["path"] = file ? to_std(file->path) : std::string();
        entry["type"] = file ? to_std(file->type) : std::string();
        entry["extension"] = file ? to_std(file->extension) : std::string();
        if (file && file->type == QLatin1String("image") && file->DateTimeOriginal
            && !file->DateTimeOriginal->isEmpty())
            entry["DateTimeOriginal"] = to_std(*file->DateTimeOriginal);
        if (file && file->type == QLatin1String("document") && !file->summary.isEmpty())
            entry["summary"] = to_std(left_code_points(file->summary, 120));
        list.push_back(std::move(entry));
    }
    return list;
}

// A JSON value as text: a string as its contents, anything else in its JSON form.
QString value_text(const json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // The replace handler substitutes invalid UTF-8 instead of throwing; for example, the number 3
    // gives "3" and an object gives its compact JSON text.
    return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

const QString kUnreachable = QStringLiteral(
    "Cannot reach the Corvane server.\n"
    "Make sure the backend is running (backend/run.bat) or check your internet connection.");
const QString kTooSlow = QStringLiteral(
    "The server took too long to respond.\n"
    "Try again with a smaller folder, or check your connection.");
const QString kSessionExpired = QStringLiteral(
    "Your session has expired. Put a new access token into CORVANE_TOKEN in the .env file and try again.");

} // namespace

ServerPlannerThread::ServerPlannerThread(QString token_, FileInfoList files_, QString base_path_,
                                         QString api_base_, std::chrono::milliseconds timeout_,
                                         QObject *parent)
    : QThread(parent), token(std::move(token_)), files(std::move(files_)),
      base_path(std::move(base_path_)),
      api_base([&] {
          QString s = std::move(api_base_);
          while (s.endsWith(QLatin1Char('/')))
              s.chop(1);
          return s;
      }()),
      timeout(timeout_)
{
    register_plan_metatypes();
}

ServerPlannerThread::~ServerPlannerThread()
{
    // post_json sees the flag and returns Cancelled, run then returns without emitting, and wait
    // completes.
    is_cancelled.store(true);
    wait();
}

QByteArray ServerPlannerThread::_compact_files(const FileInfoList &files)
{
    return QByteArray::fromStdString(
        compact_entries(files).dump(-1, ' ', true, ordered_json::error_handler_t::replace));
}

QByteArray ServerPlannerThread::request_body(const FileInfoList &files, const QString &base_path)
{
    ordered_json body = ordered_json::object();
    body["files"] = compact_entries(files);
    body["base_path"] = to_std(base_path);
    return QByteArray::fromStdString(body.dump(-1, ' ', true, ordered_json::error_handler_t::replace));
}

QString ServerPlannerThread::_safe_detail(const QByteArray &body, const QString &fallback)
{
    try {
        // With exceptions disabled, a malformed body yields a discarded value rather than a throw,
        // and the catch-all covers anything else.
        const json parsed = json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object())
            return fallback;
        const auto detail = parsed.find("detail");
        if (detail == parsed.end())
            return fallback;
        // A detail of {"message": "Busy"} yields "Busy", a string detail yields its text, and any
        // other value such as a list yields its JSON text.
        if (detail->is_object()) {
            const auto message = detail->find("message");
            return message == detail->end() ? fallback : value_text(*message);
        }
        return value_text(*detail);
    } catch (...) {
        return fallback;
    }
}

void ServerPlannerThread::run()
{
    try {
        const QString url = api_base + QLatin1String("/ai/organize");
        qCInfo(lcServerAi).noquote()
            << QStringLiteral("Sending %1 files to %2 for AI planning\u2026").arg(files.size()).arg(url);

        const HttpHeaders headers{{QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()}};
        const HttpResult result = post_json(QUrl(url), headers, request_body(files, base_path), timeout,
                                            &is_cancelled);
        switch (result.outcome) {
        case HttpResult::Outcome::Cancelled:
            return; // the owner is going away; nobody is listening
        case HttpResult::Outcome::Unreachable:
            qCInfo(lcServerAi).noquote() << QStringLiteral("Planning service unreachable: %1").arg(result.error);
            emit error_occurred(kUnreachable);
            return;
        case HttpResult::Outcome::TimedOut:
            qCInfo(lcServerAi).noquote() << QStringLiteral("Planning service silent: %1").arg(result.error);
            emit error_occurred(kTooSlow);
            return;
        case HttpResult::Outcome::Failed:
            emit error_occurred(QStringLiteral("Unexpected network error: %1").arg(result.error));
            return;
        case HttpResult::Outcome::Reply:
            break;
        }

        const int code = result.status;
        if (code == 200) {
            QString reason;
            json parsed;
            try {
                // A malformed body throws here, and the message is kept as the reason.
                parsed = json::parse(result.body.constData(), result.body.constData() + result.body.size());
                if (!parsed.is_object())
                    reason = QStringLiteral("expected a JSON object, got %1").arg(QString::fromLatin1(parsed.type_name()));
                else if (parsed.contains("plan") && !parsed["plan"].is_array())
                    reason = QStringLiteral("'plan' is %1, not an array").arg(QString::fromLatin1(parsed["plan"].type_name()));
            } catch (const json::exception &e) {
                reason = QString::fromUtf8(e.what());
            }
            if (!reason.isEmpty()) {
                emit error_occurred(QStringLiteral("Server returned an unexpected response format: %1").arg(reason));
                return;
            }
            // A body without "plan" is treated as an empty plan rather than an error.
            const json &plan = parsed.contains("plan") ? parsed["plan"] : json::array();
            qCInfo(lcServerAi).noquote() << QStringLiteral("AI plan received: %1 items").arg(plan.size());
            // The plan is re-serialized and parsed again by Qt because plan_from_json takes a
            // QJsonArray.
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(plan.dump()));
            emit plan_ready(plan_from_json(doc.array()));
            return;
        }
        if (code == 401) {
            emit error_occurred(kSessionExpired);
            return;
        }
        if (code == 503) {
            const QString detail = _safe_detail(result.body, QStringLiteral("AI service is temporarily unavailable."));
            emit error_occurred(QStringLiteral("Server error: %1\n\nPlease try again in a moment.").arg(detail));
            return;
        }
        // For example, a 404 with {"detail":"Not found"} gives "Server returned an error: Not
        // found", and a 404 without a usable detail gives "HTTP 404".
        const QString detail = _safe_detail(result.body, QStringLiteral("HTTP %1").arg(code));
        emit error_occurred(QStringLiteral("Server returned an error: %1").arg(detail));
    } catch (const std::exception &e) {
        // Failures that happen after cancellation stay silent because the owner is being
        // destroyed.
        if (!is_cancelled.load())
            emit error_occurred(QStringLiteral("Planning request failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        if (!is_cancelled.load())
            emit error_occurred(QStringLiteral("Planning request failed."));
    }
}
