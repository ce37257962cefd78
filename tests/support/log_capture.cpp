/*
 * Captures log lines whose category names begin with "core." into one process-wide list. It works
 * by installing a message handler and a category filter for the lifetime of a LogCapture and
 * restoring the previous ones on destruction. The filter enables debug output for those categories
 * so debug lines reach the handler. The handler stores matching lines under a mutex and forwards
 * every non-debug line to the previous handler. All state is global, so instances must not
 * overlap.
 */
#include "support/log_capture.h"

#include <QMutex>

namespace {

// Guards g_lines, which the handler may append to from any thread that logs.
QMutex g_mutex;
QList<LogCapture::Line> g_lines;
QtMessageHandler g_previous_handler = nullptr;
QLoggingCategory::CategoryFilter g_previous_filter = nullptr;

void capture_handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Messages logged without a category get the name "default", which never matches "core.".
    const QString category = QString::fromLatin1(context.category ? context.category : "default");
    if (category.startsWith(QLatin1String("core."))) {
        QMutexLocker lock(&g_mutex);
        g_lines.append({type, category, message});
    }
    // Debug lines are kept out of the previous handler, so forcing debug on for core categories
    // adds no output; lines of other levels pass on whatever their category.
    if (g_previous_handler && type != QtDebugMsg)
        g_previous_handler(type, context, message);
}

void capture_filter(QLoggingCategory *category)
{
    // The previous filter runs first, and debug is then forced on for core categories over
    // whatever it decided.
    if (g_previous_filter)
        g_previous_filter(category);
    if (qstrncmp(category->categoryName(), "core.", 5) == 0)
        category->setEnabled(QtDebugMsg, true);
}

} // namespace

LogCapture::LogCapture()
{
    // The list is global, so lines left by an earlier capture are dropped before installing.
    clear();
    g_previous_handler = qInstallMessageHandler(capture_handler);
    g_previous_filter = QLoggingCategory::installFilter(capture_filter);
}

LogCapture::~LogCapture()
{
    // Restores in the reverse order of installation; the captured lines stay until the next clear.
    QLoggingCategory::installFilter(g_previous_filter);
    qInstallMessageHandler(g_previous_handler);
}

QList<LogCapture::Line> LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QStringList LogCapture::messages(QtMsgType type, const QString &category) const
{
    QStringList out;
    // Filters a snapshot copied under the lock, so the mutex is not held while comparing.
    for (const Line &line : lines()) {
        if (line.type == type && (category.isEmpty() || line.category == category))
            out.append(line.message);
    }
    return out;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

QString LogCapture::text() const
{
    QStringList out;
    for (const Line &line : lines())
        out.append(line.message);
    return out.join(QLatin1Char('\n'));
}

bool LogCapture::has(QtMsgType type, const QString &fragment) const
{
    for (const Line &line : lines()) {
        if (line.type == type && line.message.contains(fragment))
            return true;
    }
    return false;
}
