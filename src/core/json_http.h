#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <utility>

// One blocking JSON POST through QNetworkAccessManager, for the planners' worker threads.
// The caller's thread runs a local event loop until the exchange ends.
struct HttpResult {
    enum class Outcome {
        Reply,       // an HTTP status arrived (any status, 4xx and 5xx included)
        Unreachable, // refused, unresolved, TLS failure, closed before a reply, or silent while connecting
        TimedOut,    // connected, request sent, then nothing for the inactivity time-out
        Cancelled,   // the caller's cancel flag was set
        Failed,      // anything else: invalid address, too many redirects, broken stream
    };
    Outcome outcome = Outcome::Failed;
    int status = 0;
    QByteArray body;
    QString error; // the network layer's description when outcome != Reply
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Sends `body` with Content-Type application/json and the given headers. The time-out is
// an inactivity limit: it runs while connecting and restarts whenever data moves.
HttpResult post_json(const QUrl &url, const HttpHeaders &headers, const QByteArray &body,
                     std::chrono::milliseconds inactivity_timeout,
                     const std::atomic_bool *cancel = nullptr);

// The first `n` code points of `text` (a surrogate pair counts once).
QString left_code_points(const QString &text, qsizetype n);
// The number of code points in `text`.
qsizetype code_point_count(const QString &text);
