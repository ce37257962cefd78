#include "core/ai_agent.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAiAgent, "core.ai_agent")

namespace {
const QString kOriginal = QStringLiteral("original_path");
const QString kDestination = QStringLiteral("proposed_destination");
const QString kReason = QStringLiteral("reason");
} // namespace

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

AIFolderOrganizer::AIFolderOrganizer(const QString &provider_, const QString &api_key_,
                                     const QString &model_,
                                     std::chrono::milliseconds inactivity_timeout)
    : provider(provider_.toLower()), api_key(api_key_), model(model_),
      inactivity_timeout_(inactivity_timeout)
{
}

Plan AIFolderOrganizer::generate_plan(const FileInfoList &, const QString &,
                                      const std::atomic_bool *) const
{
    qCCritical(lcAiAgent) << "No files or no AI client available.";
    return {};
}

QString AIFolderOrganizer::build_file_list(const FileInfoList &) { return {}; }
QString AIFolderOrganizer::build_prompt(const FileInfoList &, const QString &) { return {}; }
Plan AIFolderOrganizer::parse_response(const QString &) { return {}; }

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
    emit plan_ready(ai_organizer.generate_plan(files, base_path, &is_cancelled));
}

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
    emit log_updated(QStringLiteral("Organizing complete."));
    emit execution_complete();
}
