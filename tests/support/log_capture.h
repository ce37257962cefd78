#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the log lines of the `core.*` categories while it lives, debug lines included
// (whatever QT_LOGGING_RULES says), so tests can check what was logged and at which level.
// One instance at a time; lines are still passed on to the previous handler.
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
    // Messages of one category (all categories when empty), at one level.
    QStringList messages(QtMsgType type, const QString &category = {}) const;
    // All messages of every level joined by line feeds, for substring checks.
    QString text() const;
    bool contains(const QString &fragment) const { return text().contains(fragment); }
    // True when some line of level `type` contains `fragment`.
    bool has(QtMsgType type, const QString &fragment) const;
    void clear();
};
