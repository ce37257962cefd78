/*
 * Routes every Qt log message through one handler that writes a timestamped line with its level
 * and category to stderr and, when the file could be opened, appends it to a log file in the
 * application data folder. One mutex guards the file pointer and keeps each line's writes whole,
 * and install_log_handler opens the file under that same mutex before installing the handler. A
 * fatal message is written first and then aborts the process.
 */
#include "core/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include <cstdio>

namespace {

QMutex g_log_mutex;
QFile *g_log_file = nullptr;

const char *level_name(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "DEBUG";
    case QtInfoMsg: return "INFO";
    case QtWarningMsg: return "WARNING";
    case QtCriticalMsg: return "ERROR";
    case QtFatalMsg: return "FATAL";
    }
    return "INFO";
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line = QDateTime::currentDateTime()
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"))
                                .toUtf8()
        + ' ' + level_name(type) + ' ' + (context.category ? context.category : "default")
        + ": " + message.toUtf8() + '\n';
    // The line is fully built before the lock is taken, so only the writes themselves are
    // serialized between threads.
    QMutexLocker lock(&g_log_mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    if (g_log_file) {
        g_log_file->write(line);
        g_log_file->flush();
    }
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void install_log_handler()
{
    QMutexLocker lock(&g_log_mutex);
    // A repeated call keeps the file that is already open and only installs the handler again.
    if (!g_log_file) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!dir.isEmpty() && QDir().mkpath(dir)) {
            auto *file = new QFile(dir + QStringLiteral("/corvane.log"));
            if (file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
                g_log_file = file;
            else
                delete file;
        }
    }
    qInstallMessageHandler(handler);
}
