#include "core/ai_agent.h"

#include "core/config_store.h"
#include "core/file_operations.h"
#include "core/json_http.h"
#include "core/path_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

Q_LOGGING_CATEGORY(lcAiAgent, "core.ai_agent")

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

const QString kOriginal = QStringLiteral("original_path");
const QString kDestination = QStringLiteral("proposed_destination");
const QString kReason = QStringLiteral("reason");
const char kDebugFile[] = "debug_ai_response.txt";

std::string to_std(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

QString from_std(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A failure inside generate_plan that ends in "Error generating AI plan: {reason}".
struct PlanError : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit PlanError(const QString &reason) : std::runtime_error(to_std(reason)) {}
};

QString trim_trailing_slashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// The configured value of `key`, or `fallback` when unset or empty.
QString configured(const QString &key, const QString &fallback)
{
    const QString value = ConfigStore::read(key).trimmed();
    return value.isEmpty() ? fallback : value;
}

// OLLAMA_HOST as the Ollama tools read it: "host", "host:port" or a URL; no scheme means
// http on port 11434, a scheme without a port means that scheme's standard port.
QString ollama_base(const QString &setting)
{
    QString s = setting.trimmed();
    QString scheme = QStringLiteral("http");
    QString default_port = QStringLiteral("11434");
    if (const qsizetype sep = s.indexOf(QLatin1String("://")); sep >= 0) {
        scheme = s.left(sep);
        s = s.mid(sep + 3);
        if (scheme == QLatin1String("http"))
            default_port = QStringLiteral("80");
        else if (scheme == QLatin1String("https"))
            default_port = QStringLiteral("443");
    }
    QString path;
    if (const qsizetype slash = s.indexOf(QLatin1Char('/')); slash >= 0) {
        path = s.mid(slash);
        s = s.left(slash);
    }
    QString host = s;
    QString port = default_port;
    if (s.startsWith(QLatin1Char('['))) { // [ipv6]:port
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        host = s.left(close + 1);
        if (close >= 0 && s.mid(close + 1).startsWith(QLatin1Char(':')))
            port = s.mid(close + 2);
    } else if (s.count(QLatin1Char(':')) == 1) {
        host = s.section(QLatin1Char(':'), 0, 0);
        port = s.section(QLatin1Char(':'), 1);
    } else if (s.count(QLatin1Char(':')) > 1) {
        host = QLatin1Char('[') + s + QLatin1Char(']'); // a bare IPv6 address
    }
    if (host.isEmpty())
        host = QStringLiteral("127.0.0.1");
    bool ok = false;
    const int n = port.toInt(&ok);
    if (!ok || n < 0 || n > 65535)
        return QStringLiteral("http://127.0.0.1:11434");
    return trim_trailing_slashes(scheme + QLatin1String("://") + host + QLatin1Char(':') + port + path);
}

// The parts of the provider's error body worth logging: error.message, a plain error
// string, or a short head of the body.
QString provider_message(const QByteArray &body)
{
    const json parsed = json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_object() && parsed.contains("error")) {
        const json &error = parsed["error"];
        if (error.is_string())
            return from_std(error.get<std::string>());
        if (error.is_object() && error.contains("message") && error["message"].is_string())
            return from_std(error["message"].get<std::string>());
    }
    return left_code_points(QString::fromUtf8(body).simplified(), 300);
}

QString text_member(const json &object, const char *name)
{
    if (object.is_object()) {
        const auto it = object.find(name);
        if (it != object.end() && it->is_string())
            return from_std(it->get<std::string>());
    }
    return {};
}

const json &member(const json &object, const char *name)
{
    static const json null_value;
    if (!object.is_object())
        return null_value;
    const auto it = object.find(name);
    return it == object.end() ? null_value : *it;
}

const json &element(const json &array, size_t index)
{
    static const json null_value;
    return array.is_array() && index < array.size() ? array[index] : null_value;
}

// The smallest power of two that holds the prompt (about three characters a token) and a
// full reply: Ollama silently cuts prompts longer than its context window.
qint64 ollama_context_size(qsizetype prompt_chars)
{
    const qint64 needed = qint64(prompt_chars) / 3 + 4096;
    qint64 n = 2048;
    while (n < needed)
        n *= 2;
    return n;
}

// Python-style dirname: everything before the last separator, without trailing separators
// unless that would leave nothing (the root).
QString parent_folder(const QString &path)
{
#ifdef Q_OS_WIN
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const auto is_sep = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
#else
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const auto is_sep = [](QChar c) { return c == QLatin1Char('/'); };
#endif
    if (cut < 0)
        return {};
    QString head = path.left(cut + 1);
    qsizetype end = head.size();
    while (end > 0 && is_sep(head.at(end - 1)))
        --end;
    if (end == 0)
        return head; // the root itself
    head.truncate(end);
    return head;
}

} // namespace

// --- PlanItem ---------------------------------------------------------------------------

PlanItem PlanItem::from_json(const QJsonObject &object)
{
    PlanItem item;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString text = it.value().isString() ? it.value().toString() : QString();
        if (it.key() == kOriginal)
            item.original_path = text;
        else if (it.key() == kDestination)
            item.proposed_destination = text;
        else if (it.key() == kReason)
            item.reason = text;
        else
            item.extra.insert(it.key(), it.value());
    }
    return item;
}

QJsonObject PlanItem::to_json() const
{
    QJsonObject out = extra;
    out.insert(kOriginal, original_path);
    out.insert(kDestination, proposed_destination);
    out.insert(kReason, reason);
    return out;
}

void register_plan_metatypes()
{
    qRegisterMetaType<PlanItem>();
    qRegisterMetaType<Plan>();
}

Plan plan_from_json(const QJsonArray &array)
{
    Plan plan;
    for (const QJsonValue &v : array) {
        if (v.isObject())
            plan.append(PlanItem::from_json(v.toObject()));
    }
    return plan;
}

// --- AIFolderOrganizer --------------------------------------------------------------------

AIFolderOrganizer::AIFolderOrganizer(const QString &provider_, const QString &api_key_,
                                     const QString &model_,
                                     std::chrono::milliseconds inactivity_timeout)
    : provider(provider_.toLower()), api_key(api_key_), model(model_),
      inactivity_timeout_(inactivity_timeout)
{
    const auto has = [this](const char *word) { return provider.contains(QLatin1String(word)); };
    if (has("openai")) {
        family_ = Family::OpenAI;
        base_url_ = configured(QStringLiteral("OPENAI_BASE_URL"), QStringLiteral("https://api.openai.com/v1"));
    } else if (has("anthropic") || has("claude")) {
        family_ = Family::Anthropic;
        base_url_ = configured(QStringLiteral("ANTHROPIC_BASE_URL"), QStringLiteral("https://api.anthropic.com"));
    } else if (has("google") || has("gemini")) {
        family_ = Family::Gemini;
        base_url_ = configured(QStringLiteral("GEMINI_BASE_URL"),
                               configured(QStringLiteral("GOOGLE_GEMINI_BASE_URL"),
                                          QStringLiteral("https://generativelanguage.googleapis.com")));
    } else if (has("grok") || has("xai")) {
        family_ = Family::XAI;
        base_url_ = configured(QStringLiteral("XAI_BASE_URL"), QStringLiteral("https://api.x.ai/v1"));
    } else if (has("ollama")) {
        family_ = Family::Ollama;
        base_url_ = ollama_base(ConfigStore::read(QStringLiteral("OLLAMA_HOST")));
    }
    base_url_ = trim_trailing_slashes(base_url_);
}

QString AIFolderOrganizer::build_file_list(const FileInfoList &files)
{
    ordered_json list = ordered_json::array();
    for (const FileInfoPtr &file : files) {
        ordered_json entry = ordered_json::object();
        if (!file) {
            entry["original_path"] = nullptr;
            entry["type"] = nullptr;
            entry["extension"] = nullptr;
        } else {
            entry["original_path"] = to_std(file->path);
            entry["type"] = to_std(file->type);
            entry["extension"] = to_std(file->extension);
            if (file->type == QLatin1String("image") && file->DateTimeOriginal
                && !file->DateTimeOriginal->isEmpty())
                entry["DateTimeOriginal"] = to_std(*file->DateTimeOriginal);
            if (file->type == QLatin1String("document") && !file->summary.isEmpty())
                entry["summary"] = to_std(left_code_points(file->summary, 100));
        }
        list.push_back(std::move(entry));
    }
    return from_std(list.dump(2, ' ', true, ordered_json::error_handler_t::replace));
}

QString AIFolderOrganizer::build_prompt(const FileInfoList &files, const QString &base_path)
{
    return QStringLiteral(
               "You are an expert AI file organizer. Analyze the following files and create a custom "
               "folder structure based on contents, types, and metadata. Categorize photos by "
               "date/event, documents by type/topic. IMPORTANT: As part of the 'proposed_destination', "
               "you should also logically rename files to have a highly descriptive and clear filename "
               "based on their contents or metadata. The base destination path is '")
        + base_path
        + QStringLiteral(
               "'. Return ONLY a valid JSON object without markdown formatting, matching this schema:\n"
               "{\n"
               "  \"plan\": [\n"
               "    {\n"
               "      \"original_path\": \"the exact original_path from input\",\n"
               "      \"proposed_destination\": \"the full path including filename where it should be moved\",\n"
               "      \"reason\": \"brief reason\"\n"
               "    }\n"
               "  ]\n"
               "}\n"
               "\n"
               "Files:\n")
        + build_file_list(files);
}

Plan AIFolderOrganizer::parse_response(const QString &reply_text)
{
    QString text = reply_text.trimmed();
    qCInfo(lcAiAgent).noquote() << QStringLiteral("Raw AI response (first 500 chars):\n")
                                       + left_code_points(text, 500);
    qCInfo(lcAiAgent).noquote() << QStringLiteral("Total response length: %1 chars").arg(code_point_count(text));

    static const QRegularExpression fence(
        QStringLiteral("```(?:json)?\\s*(.*?)\\s*```"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::UseUnicodePropertiesOption);
    if (const QRegularExpressionMatch m = fence.match(text); m.hasMatch()) {
        text = m.captured(1).trimmed();
        qCInfo(lcAiAgent).noquote()
            << QStringLiteral("Extracted from markdown fence, length: %1 chars").arg(code_point_count(text));
    }

    json parsed;
    try {
        parsed = json::parse(to_std(text));
    } catch (const json::parse_error &e) {
        qCCritical(lcAiAgent).noquote() << QStringLiteral("JSON decode error: ") + QString::fromUtf8(e.what())
                + QStringLiteral("\nRaw AI response output:\n") + text;
        QFile debug(QString::fromLatin1(kDebugFile));
        if (!debug.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)
            || debug.write(text.toUtf8()) < 0 || !debug.flush()) {
            qCCritical(lcAiAgent).noquote()
                << QStringLiteral("Error generating AI plan: could not write %1: %2")
                       .arg(QString::fromLatin1(kDebugFile), debug.errorString());
            return {};
        }
        qCInfo(lcAiAgent).noquote() << QStringLiteral("Wrote raw response to %1").arg(QString::fromLatin1(kDebugFile));
        return {};
    }

    if (!parsed.is_object()) {
        qCCritical(lcAiAgent).noquote()
            << QStringLiteral("Error generating AI plan: the reply is a JSON %1, not an object")
                   .arg(QString::fromLatin1(parsed.type_name()));
        return {};
    }
    const json &plan = member(parsed, "plan");
    if (!plan.is_null() && !plan.is_array()) {
        qCCritical(lcAiAgent).noquote()
            << QStringLiteral("Error generating AI plan: 'plan' is a JSON %1, not an array")
                   .arg(QString::fromLatin1(plan.type_name()));
        return {};
    }
    if (plan.is_null() && parsed.contains("plan")) {
        qCCritical(lcAiAgent).noquote() << QStringLiteral("Error generating AI plan: 'plan' is null, not an array");
        return {};
    }
    qCInfo(lcAiAgent).noquote()
        << QStringLiteral("JSON parsed successfully. Plan key found, items: %1").arg(plan.is_array() ? plan.size() : 0);

    Plan result;
    if (plan.is_array()) {
        for (const json &entry : plan) {
            if (!entry.is_object())
                continue; // strings, numbers and nested arrays are not moves
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(entry.dump()));
            result.append(PlanItem::from_json(doc.object()));
        }
    }
    return result;
}

Plan AIFolderOrganizer::generate_plan(const FileInfoList &files, const QString &base_path,
                                      const std::atomic_bool *cancel) const
{
    if (files.isEmpty() || !has_client()) {
        qCCritical(lcAiAgent) << "No files or no AI client available.";
        return {};
    }

    // Provider messages can quote the key back (partly masked or not); never let it reach a log.
    const auto redact = [this](QString text) {
        if (api_key.size() >= 4)
            text.replace(api_key, QStringLiteral("***"));
        return text;
    };

    try {
        const QString prompt = build_prompt(files, base_path);
        const std::string system_std = to_std(system_text);
        const std::string prompt_std = to_std(prompt);
        const QByteArray key = api_key.toUtf8();

        QString url;
        HttpHeaders headers;
        json body;
        switch (family_) {
        case Family::OpenAI:
        case Family::XAI:
            url = base_url_ + QLatin1String("/chat/completions");
            headers.append({QByteArrayLiteral("Authorization"), "Bearer " + key});
            body = {{"model", to_std(model)},
                    {"messages", json::array({{{"role", "system"}, {"content", system_std}},
                                              {{"role", "user"}, {"content", prompt_std}}})},
                    {"temperature", 0.2}};
            break;
        case Family::Anthropic:
            url = base_url_ + QLatin1String("/v1/messages");
            headers.append({QByteArrayLiteral("x-api-key"), key});
            headers.append({QByteArrayLiteral("anthropic-version"), QByteArrayLiteral("2023-06-01")});
            body = {{"model", to_std(model)},
                    {"max_tokens", 4096},
                    {"system", system_std},
                    {"messages", json::array({{{"role", "user"}, {"content", prompt_std}}})},
                    {"temperature", 0.2}};
            break;
        case Family::Gemini: {
            QString name = model;
            if (name.startsWith(QLatin1String("models/")))
                name = name.mid(7);
            url = base_url_ + QLatin1String("/v1beta/models/")
                + QString::fromLatin1(QUrl::toPercentEncoding(name, "-._~")) + QLatin1String(":generateContent");
            headers.append({QByteArrayLiteral("x-goog-api-key"), key});
            body = {{"contents",
                     json::array({{{"role", "user"},
                                   {"parts", json::array({{{"text", system_std + "\n\n" + prompt_std}}})}}})}};
            break;
        }
        case Family::Ollama:
            url = base_url_ + QLatin1String("/api/chat");
            body = {{"model", to_std(model)},
                    {"messages", json::array({{{"role", "system"}, {"content", system_std}},
                                              {{"role", "user"}, {"content", prompt_std}}})},
                    {"stream", false},
                    {"options",
                     {{"num_ctx", ollama_context_size(code_point_count(system_text) + code_point_count(prompt))}}}};
            break;
        case Family::None:
            break;
        }

        qCInfo(lcAiAgent).noquote() << QStringLiteral("Sending %1 files to %2 (model %3)")
                                           .arg(files.size())
                                           .arg(url, model);
        const std::string payload = body.dump(-1, ' ', false, json::error_handler_t::replace);
        const HttpResult result = post_json(QUrl(url), headers, QByteArray::fromStdString(payload),
                                            inactivity_timeout_, cancel);
        switch (result.outcome) {
        case HttpResult::Outcome::Reply:
            break;
        case HttpResult::Outcome::Cancelled:
            qCInfo(lcAiAgent) << "Plan request cancelled.";
            return {};
        case HttpResult::Outcome::TimedOut:
            throw PlanError(QStringLiteral("the provider sent nothing for %1 seconds")
                                .arg(double(inactivity_timeout_.count()) / 1000.0));
        case HttpResult::Outcome::Unreachable:
        case HttpResult::Outcome::Failed:
            throw PlanError(QStringLiteral("request to %1 failed: %2").arg(url, redact(result.error)));
        }
        qCInfo(lcAiAgent).noquote() << QStringLiteral("Provider replied with HTTP %1, %2 bytes")
                                           .arg(result.status)
                                           .arg(result.body.size());
        if (result.status < 200 || result.status > 299)
            throw PlanError(QStringLiteral("HTTP %1 from %2: %3")
                                .arg(result.status)
                                .arg(url, redact(provider_message(result.body))));

        const json reply = json::parse(result.body.constData(), result.body.constData() + result.body.size(),
                                       nullptr, false);
        if (reply.is_discarded() || !reply.is_object())
            throw PlanError(QStringLiteral("the provider's reply is not a JSON object"));

        QString text;
        QString stop;
        bool has_text = false;
        switch (family_) {
        case Family::OpenAI:
        case Family::XAI: {
            const json &choice = element(member(reply, "choices"), 0);
            const json &content = member(member(choice, "message"), "content");
            has_text = content.is_string();
            text = text_member(member(choice, "message"), "content");
            stop = text_member(choice, "finish_reason");
            break;
        }
        case Family::Anthropic:
            for (const json &block : member(reply, "content")) {
                if (text_member(block, "type") == QLatin1String("text") && member(block, "text").is_string()) {
                    text += text_member(block, "text");
                    has_text = true;
                }
            }
            stop = text_member(reply, "stop_reason");
            break;
        case Family::Gemini: {
            const json &candidate = element(member(reply, "candidates"), 0);
            for (const json &part : member(member(candidate, "content"), "parts")) {
                if (member(part, "text").is_string()) {
                    text += text_member(part, "text");
                    has_text = true;
                }
            }
            stop = text_member(candidate, "finishReason");
            if (candidate.is_null())
                stop = text_member(member(reply, "promptFeedback"), "blockReason");
            break;
        }
        case Family::Ollama:
            has_text = member(member(reply, "message"), "content").is_string();
            text = text_member(member(reply, "message"), "content");
            stop = text_member(reply, "done_reason");
            break;
        case Family::None:
            break;
        }
        if (!stop.isEmpty())
            qCInfo(lcAiAgent).noquote() << QStringLiteral("Provider stop reason: %1").arg(stop);
        if (!has_text)
            throw PlanError(stop.isEmpty() ? QStringLiteral("the provider's reply holds no text")
                                           : QStringLiteral("the provider's reply holds no text (%1)").arg(stop));
        return parse_response(text);
    } catch (const std::exception &e) {
        qCCritical(lcAiAgent).noquote() << QStringLiteral("Error generating AI plan: ") + redact(QString::fromUtf8(e.what()));
    } catch (...) {
        qCCritical(lcAiAgent) << "Error generating AI plan: unknown failure";
    }
    return {};
}

// --- AIPlannerThread ----------------------------------------------------------------------

AIPlannerThread::AIPlannerThread(AIFolderOrganizer organizer, FileInfoList files_,
                                 QString base_path_, QObject *parent)
    : QThread(parent), ai_organizer(std::move(organizer)), files(std::move(files_)),
      base_path(std::move(base_path_))
{
    register_plan_metatypes();
}

AIPlannerThread::~AIPlannerThread()
{
    is_cancelled.store(true);
    wait();
}

void AIPlannerThread::run()
{
    try {
        Plan plan = ai_organizer.generate_plan(files, base_path, &is_cancelled);
        if (!is_cancelled.load())
            emit plan_ready(plan);
    } catch (const std::exception &e) {
        if (!is_cancelled.load())
            emit error_occurred(QString::fromUtf8(e.what()));
    } catch (...) {
        if (!is_cancelled.load())
            emit error_occurred(QStringLiteral("Unknown failure while generating the plan"));
    }
}

// --- AIExecutorThread ---------------------------------------------------------------------

AIExecutorThread::AIExecutorThread(Plan plan_, QObject *parent)
    : QThread(parent), plan(std::move(plan_))
{
    register_plan_metatypes();
}

AIExecutorThread::~AIExecutorThread()
{
    cancel();
    wait();
}

void AIExecutorThread::run()
{
    try {
        const int total = int(plan.size());

        // Phase 1: every destination folder, each distinct text once, before any move.
        QList<QString> folders;
        QSet<QString> seen;
        for (const PlanItem &item : plan) {
            if (item.proposed_destination.isEmpty())
                continue;
            const QString folder = parent_folder(item.proposed_destination);
            if (folder.isEmpty() || seen.contains(folder))
                continue; // a bare file name has no folder of its own to create
            seen.insert(folder);
            folders.append(folder);
        }
        for (const QString &folder : folders) {
            if (is_cancelled.load())
                return;
            std::error_code ec;
            // Going through UTF-16 keeps non-ASCII folder names intact.
            const std::filesystem::path fs_path(folder.toStdU16String());
            // The error_code overloads do not throw. A folder that already exists is not an error.
            // A path that exists as a plain file passes create_directories but fails is_directory,
            // and is reported as not_a_directory.
            std::filesystem::create_directories(fs_path, ec);
            if (!ec && !std::filesystem::is_directory(fs_path, ec) && !ec)
                ec = std::make_error_code(std::errc::not_a_directory);
            if (ec) {
                emit error_occurred(QStringLiteral("Could not create folder %1: %2")
                                        .arg(folder, QString::fromLocal8Bit(ec.message().c_str())));
                // Returning here skips execution_complete, so listeners see only error_occurred.
                return;
            }
            emit log_updated(QStringLiteral("Created folder: %1").arg(folder));
        }

        // Phase 2: the moves, in plan order.
        for (int i = 0; i < total; ++i) {
            // Cancellation is checked between moves, so the current move always finishes; after a
            // cancel neither the completion log nor execution_complete is emitted.
            if (is_cancelled.load())
                break;
            const QString &source = plan.at(i).original_path;
            const QString &destination = plan.at(i).proposed_destination;
            // An entry with an empty path or a missing source is skipped without a log line.
            // Progress still advances for it, so the count always reaches total when the run is
            // not cancelled.
            if (!source.isEmpty() && !destination.isEmpty() && QFileInfo::exists(source)) {
                emit log_updated(QStringLiteral("Moving %1 -> %2").arg(last_component(source), destination));
                move_file(source, destination); // logs its own failure; the run goes on
            }
            emit progress_updated(i + 1, total);
        }

        if (!is_cancelled.load()) {
            emit log_updated(QStringLiteral("Organizing complete."));
            emit execution_complete();
        }
    } catch (const std::exception &e) {
        emit error_occurred(QString::fromUtf8(e.what()));
    } catch (...) {
        emit error_occurred(QStringLiteral("Unknown failure while executing the plan"));
    }
}

ProviderSettings read_provider_settings()
{
    // Each row maps the words to look for in AI_PROVIDER to the provider name, the config keys for
    // its API key and model, and the model used when none is configured.
    struct Row {
        QStringList words;
        const char *provider;
        const char *key_name;
        const char *model_name;
        const char *default_model;
    };
    static const Row rows[] = {
        {{QStringLiteral("gemini"), QStringLiteral("google")}, "gemini", "GEMINI_API_KEY", "GEMINI_MODEL", "gemini-2.5-pro"},
        {{QStringLiteral("openai")}, "openai", "OPENAI_API_KEY", "OPENAI_MODEL", "gpt-4o"},
        {{QStringLiteral("anthropic"), QStringLiteral("claude")}, "anthropic", "ANTHROPIC_API_KEY", "ANTHROPIC_MODEL",
         "claude-sonnet-4-6"},
        {{QStringLiteral("xai"), QStringLiteral("grok")}, "xai", "XAI_API_KEY", "XAI_MODEL", "grok-3"},
    };
    static const Row ollama{{}, "ollama", "", "OLLAMA_MODEL", "llama3.2"};

    // Rows are tried in table order and the first row with a word contained in the lowercased
    // choice wins. For example, "google-openai" selects gemini. An empty or unmatched choice falls
    // back to the ollama row, which has no key name.
    const QString choice = ConfigStore::read(QStringLiteral("AI_PROVIDER")).toLower();
    const Row *row = &ollama;
    for (const Row &r : rows) {
        if (std::any_of(r.words.begin(), r.words.end(), [&](const QString &w) { return choice.contains(w); })) {
            row = &r;
            break;
        }
    }
    ProviderSettings out;
    out.provider = QString::fromLatin1(row->provider);
    out.key_name = QString::fromLatin1(row->key_name);
    if (out.needs_key())
        out.api_key = ConfigStore::read(out.key_name);
    out.model = ConfigStore::read(QString::fromLatin1(row->model_name));
    // An unset or empty model setting falls back to the row's default model.
    if (out.model.isEmpty())
        out.model = QString::fromLatin1(row->default_model);
    return out;
}
