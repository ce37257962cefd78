#include "core/server_ai.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcServerAi, "core.server_ai")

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
    is_cancelled.store(true);
    wait();
}

QByteArray ServerPlannerThread::request_body(const FileInfoList &, const QString &) { return {}; }
QByteArray ServerPlannerThread::_compact_files(const FileInfoList &) { return {}; }
QString ServerPlannerThread::_safe_detail(const QByteArray &, const QString &fallback) { return fallback; }

void ServerPlannerThread::run()
{
    emit error_occurred(QStringLiteral("Unexpected network error: not implemented"));
}
