#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// Records every log line while it lives (from any thread), then restores the previous
// handler. Lines are still passed on to the previous handler.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Line> lines() const;
    // All messages joined by line feeds, for substring checks.
    QString text() const;
    bool contains(const QString &fragment) const { return text().contains(fragment); }
    // True when some line of `type` contains `fragment`.
    bool has(QtMsgType type, const QString &fragment) const;
    void clear();
};
