#include "service/service_settings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettings, "backend.settings")

namespace {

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
    long long port = settings.port;
    long long max_body = static_cast<long long>(settings.max_body_bytes);
    long long threads = settings.threads;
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
    Q_UNUSED(service);
    const QString provider = qEnvironmentVariable("CORVANE_SERVICE_PROVIDER").trimmed();
    if (provider.isEmpty()) {
        qCInfo(lcSettings) << "Plans come from the built-in rules (no model provider set).";
        return {};
    }
    return QStringLiteral("CORVANE_SERVICE_PROVIDER is set, but this build cannot forward to "
                          "a model provider.");
}
