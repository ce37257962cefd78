/*
 * Reads the planning server's options and the optional model forwarding from environment
 * variables. read_settings_from_environment checks each number through read_number and writes
 * `settings` only after all three pass. install_model_forwarder looks the provider up in a fixed
 * table and requires its key variable when the entry names one. It then takes the model variable
 * or the table's default and installs a forwarder whose failure mode comes from
 * CORVANE_SERVICE_FALLBACK. Both report problems as text and do not throw.
 */
#include "service/service_settings.h"

#include "service/model_forwarder.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettings, "backend.settings")

namespace {

// Returns true and leaves `value` alone when the variable is unset or only whitespace. Returns
// false and fills `error` when the text is not an integer or lies outside [low, high]. For example
// " 8080 " trims to 8080 and passes the port range 1..65535, while "0" or "70000" fails.
bool read_number(const char *name, long long low, long long high, long long &value,
                 QString &error)
{
    const QString text = qEnvironmentVariable(name).trimmed();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const long long parsed = text.toLongLong(&ok);
    if (!ok || parsed < low || parsed > high) {
        error = QStringLiteral("%1 must be a number from %2 to %3.")
                    .arg(QLatin1String(name))
                    .arg(low)
                    .arg(high);
        return false;
    }
    value = parsed;
    return true;
}

} // namespace

bool read_settings_from_environment(PlanningServer::Settings &settings, QString &error)
{
    const QString host = qEnvironmentVariable("CORVANE_SERVICE_HOST").trimmed();
    if (!host.isEmpty())
        settings.host = host.toStdString();
    // Working copies start at the current values, so an unset variable keeps its default. Because
    // `settings` is written only after every check, one bad value leaves all three numbers
    // unchanged.
    long long port = settings.port;
    long long max_body = static_cast<long long>(settings.max_body_bytes);
    long long threads = settings.threads;
    // The chain stops at the first bad variable, and that variable's message is the one left in
    // `error`. The body cap may range from 1024 bytes up to 2^34 bytes.
    if (!read_number("CORVANE_SERVICE_PORT", 1, 65535, port, error)
        || !read_number("CORVANE_SERVICE_MAX_BODY", 1024, 1LL << 34, max_body, error)
        || !read_number("CORVANE_SERVICE_THREADS", 2, 256, threads, error))
        return false;
    settings.port = int(port);
    settings.max_body_bytes = std::size_t(max_body);
    settings.threads = int(threads);
    return true;
}

QString install_model_forwarder(PlanningService &service)
{
    // Lower-cased so the table lookup ignores case. An unset variable means rules-only planning
    // and is not an error.
    const QString provider = qEnvironmentVariable("CORVANE_SERVICE_PROVIDER").trimmed().toLower();
    if (provider.isEmpty()) {
        qCInfo(lcSettings) << "Plans come from the built-in rules (no model provider set).";
        return {};
    }
    struct Family {
        const char *name;
        const char *key_variable; // nullptr: no key needed
        const char *model_variable;
        const char *default_model;
    };
    // Each entry holds the provider name, the variable with its key (nullptr when none is
    // required, as in the last entry), the model variable, and the model used when that variable
    // is empty.
    static constexpr Family families[] = {
        {"openai", "OPENAI_API_KEY", "OPENAI_MODEL", "gpt-4o"},
        {"anthropic", "ANTHROPIC_API_KEY", "ANTHROPIC_MODEL", "claude-sonnet-4-6"},
        {"gemini", "GEMINI_API_KEY", "GEMINI_MODEL", "gemini-2.5-pro"},
        {"xai", "XAI_API_KEY", "XAI_MODEL", "grok-3"},
        {"ollama", nullptr, "OLLAMA_MODEL", "llama3.2"},
    };
    const Family *family = nullptr;
    // The names in the table are distinct, so at most one entry matches.
    for (const Family &candidate : families) {
        if (provider == QLatin1String(candidate.name))
            family = &candidate;
    }
    if (!family) {
        return QStringLiteral("CORVANE_SERVICE_PROVIDER must be openai, anthropic, gemini, "
                              "xai or ollama.");
    }
    // Only the emptiness check trims the key, so a key made only of spaces counts as unset.
    // Otherwise the key is passed on as read.
    const QString key = family->key_variable ? qEnvironmentVariable(family->key_variable) : QString();
    if (family->key_variable && key.trimmed().isEmpty()) {
        return QStringLiteral("CORVANE_SERVICE_PROVIDER is %1, but %2 is not set.")
            .arg(provider, QLatin1String(family->key_variable));
    }
    QString model = qEnvironmentVariable(family->model_variable).trimmed();
    if (model.isEmpty())
        model = QLatin1String(family->default_model);

    // An unset value behaves like "rules"; any other text is refused.
    const QString fallback = qEnvironmentVariable("CORVANE_SERVICE_FALLBACK").trimmed().toLower();
    if (!fallback.isEmpty() && fallback != u"rules" && fallback != u"none")
        return QStringLiteral("CORVANE_SERVICE_FALLBACK must be rules or none.");
    const ForwarderFailure on_failure = fallback == u"none" ? ForwarderFailure::ServiceUnavailable
                                                            : ForwarderFailure::UseRules;
    // Reached only when provider, key, model and fallback are all valid, so a configuration error
    // installs no forwarder at all.
    service.set_forwarder(make_model_forwarder(provider, key, model), on_failure);
    // The log names the provider and model but not the key.
    qCInfo(lcSettings).noquote()
        << QStringLiteral("Plans come from %1 (model %2); when it fails, %3.")
               .arg(provider, model,
                    on_failure == ForwarderFailure::UseRules
                        ? QStringLiteral("from the built-in rules")
                        : QStringLiteral("the request is answered with 503"));
    return {};
}
