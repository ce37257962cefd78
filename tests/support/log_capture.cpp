#include "support/log_capture.h"

#include <QMutexLocker>
#include <QStringList>

namespace {

QMutex g_mutex;
QList<LogCapture::Line> g_lines;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&g_mutex);
        g_lines.append({type, QString::fromUtf8(context.category ? context.category : "default"), message});
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    g_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previous);
    QMutexLocker lock(&g_mutex);
    g_previous = nullptr;
    g_lines.clear();
}

QList<LogCapture::Line> LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QString LogCapture::text() const
{
    QStringList out;
    for (const Line &l : lines())
        out.append(l.message);
    return out.join(QLatin1Char('\n'));
}

bool LogCapture::has(QtMsgType type, const QString &fragment) const
{
    for (const Line &l : lines()) {
        if (l.type == type && l.message.contains(fragment))
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}
