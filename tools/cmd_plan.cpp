/*
 * Produces a reorganization plan for one folder and prints it as JSON. The folder is scanned with
 * the configured exclusions. When CORVANE_TOKEN is set, the server worker plans it; with no token,
 * or when the server error looks like a connection failure, the directly configured provider plans
 * it instead. Any other planner error, a missing key or an empty plan ends with exit code 1.
 * Relative destinations are made absolute against the folder before the items are written as
 * {"plan": [...]} on stdout, and an empty folder skips planning and prints an empty list.
 */
#include "commands.h"

#include "core/ai_agent.h"
#include "core/config_store.h"
#include "core/scanner.h"
#include "core/server_ai.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

void print_error(const QString &text)
{
    std::fputs(qUtf8Printable(QStringLiteral("corvane-cli: ") + text + QLatin1Char('\n')), stderr);
}

// The same test the organizer view applies before falling back to a direct provider.
bool is_connection_failure(const QString &err)
{
    for (const char *word : {"Cannot reach", "connection", "network", "timed out", "Timeout"}) {
        if (err.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// Unlike the duplicates scan this prints no progress; a failure is reported through *error, which
// the caller checks instead of the returned list.
FileInfoList scan(const QString &dir, QString *error)
{
    FileScannerThread scanner(dir, ConfigStore::exclusions());
    FileInfoList files;
    QEventLoop loop;
    QObject::connect(&scanner, &FileScannerThread::scan_complete, &loop,
                     [&](const FileInfoList &result) { files = result; });
    QObject::connect(&scanner, &FileScannerThread::error_occurred, &loop,
                     [&](const QString &message) { *error = message; });
    QObject::connect(&scanner, &QThread::finished, &loop, &QEventLoop::quit);
    scanner.start();
    loop.exec();
    return files;
}

// Runs one planner worker to its end: the plan, or the error text in `error`.
template <typename Worker>
Plan run_planner(Worker &worker, QString *error)
{
    // Works for any worker that has plan_ready and error_occurred signals; *error is written only
    // on failure, so it must be empty on entry for an isEmpty test to mean success.
    Plan plan;
    QEventLoop loop;
    QObject::connect(&worker, &Worker::plan_ready, &loop, [&](const Plan &p) { plan = p; });
    QObject::connect(&worker, &Worker::error_occurred, &loop, [&](const QString &e) { *error = e; });
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker.start();
    loop.exec();
    return plan;
}

// The direct provider route: AI_PROVIDER picks the family, its key and model come from the
// configuration. Returns nothing when the key is missing (the error says so).
std::optional<Plan> plan_from_provider(const FileInfoList &files, const QString &dir, QString *error)
{
    const ProviderSettings settings = read_provider_settings();
    if (settings.needs_key() && settings.api_key.isEmpty()) {
        *error = QStringLiteral("No API key found for %1.\nAdd your key to the .env file (e.g. %2=\u2026)")
                     .arg(settings.provider, settings.key_name);
        return std::nullopt;
    }
    std::fputs(qUtf8Printable(QStringLiteral("Using local AI: %1 / %2\n").arg(settings.provider, settings.model)),
               stderr);
    AIPlannerThread worker(AIFolderOrganizer(settings.provider, settings.api_key, settings.model), files, dir);
    return run_planner(worker, error);
}

} // namespace

int cmd_plan(const QStringList &args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        std::fputs("usage: corvane-cli plan DIR\n", stderr);
        return 2;
    }
    const QFileInfo info(args.first());
    if (!info.isDir()) {
        print_error(QStringLiteral("not a folder: %1").arg(args.first()));
        return 1;
    }
    const QString dir = QDir::toNativeSeparators(info.absoluteFilePath());

    QString error;
    const FileInfoList files = scan(dir, &error);
    if (!error.isEmpty()) {
        print_error(error);
        return 1;
    }

    Plan plan;
    if (!files.isEmpty()) {
        const QString token = ConfigStore::read(QStringLiteral("CORVANE_TOKEN"));
        bool direct = token.isEmpty();
        if (!direct) {
            ServerPlannerThread worker(token, files, dir,
                                       ConfigStore::read(QStringLiteral("CORVANE_API"),
                                                         ServerPlannerThread::default_api_base));
            plan = run_planner(worker, &error);
            // A server error that is not connection-like is final; a connection-like one is
            // printed with a notice and cleared, and the provider route is tried instead.
            if (!error.isEmpty()) {
                if (!is_connection_failure(error)) {
                    print_error(error);
                    return 1;
                }
                print_error(error + QStringLiteral("\nFalling back to the configured provider."));
                error.clear();
                direct = true;
            }
        }
        if (direct) {
            const std::optional<Plan> result = plan_from_provider(files, dir, &error);
            // Both a missing key (nullopt) and a planner failure (a plan returned with error text
            // set) end here.
            if (!result || !error.isEmpty()) {
                print_error(error);
                return 1;
            }
            plan = *result;
        }
        if (plan.isEmpty()) {
            print_error(QStringLiteral("AI returned an empty plan. Try again or choose a different folder."));
            return 1;
        }
    }

    // Relative destinations are taken against the folder, as the organizer view does.
    QJsonArray items;
    // Each item is a copy, so rewriting its destination leaves the plan untouched; for example,
    // dir /home/u/Photos with "../Archive" becomes /home/u/Archive after cleanPath.
    for (PlanItem item : plan) {
        const QString &dest = item.proposed_destination;
        if (!dest.isEmpty() && QDir::isRelativePath(dest))
            item.proposed_destination = QDir::toNativeSeparators(QDir::cleanPath(dir + QLatin1Char('/') + dest));
        items.append(item.to_json());
    }
    const QByteArray out = QJsonDocument(QJsonObject{{QStringLiteral("plan"), items}}).toJson(QJsonDocument::Indented);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
