/*
 * Sends a JSON POST and blocks until it finishes, then sorts the result into reply, cancelled,
 * timed out, unreachable or failed. A local event loop runs while the request is in flight, with
 * an inactivity timer and an optional cancel flag that both abort the reply. A small helper
 * decides which network errors count as unreachable, and two helpers count and cut text by code
 * points rather than UTF-16 units.
 */
#include "core/json_http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Connection, proxy, TLS or network-level errors, plus Qt's own timeout. post_json treats them as
// Unreachable only when no HTTP status arrived.
bool is_unreachable(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::TimeoutError:
        return true;
    default:
        return false;
    }
}

} // namespace

// Invalid addresses, or schemes other than http and https, fail at once without network traffic.
// The limit is time without progress, not total time.
HttpResult post_json(const QUrl &url, const HttpHeaders &headers, const QByteArray &body,
                     std::chrono::milliseconds inactivity_timeout, const std::atomic_bool *cancel)
{
    HttpResult result;
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        result.outcome = HttpResult::Outcome::Failed;
        result.error = QStringLiteral("invalid address '%1'").arg(url.toDisplayString());
        return result;
    }

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Set before the caller's headers, so a caller's Content-Type entry replaces it.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Up to 5 redirects are followed, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);

    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    bool request_sent = false;
    bool timed_out = false;
    bool cancelled = false;

    QTimer inactivity;
    inactivity.setSingleShot(true);
    inactivity.setInterval(inactivity_timeout);
    // The abort makes the reply finish, which quits the loop.
    QObject::connect(&inactivity, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        reply->abort();
    });
    // Upload, header or body progress restarts the single-shot timer, so only a gap longer than
    // inactivity_timeout aborts the request.
    const auto activity = [&] { inactivity.start(); };
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        request_sent = true;
        inactivity.start();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, activity);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, activity);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, activity);

    QTimer cancel_poll;
    if (cancel) {
        // The flag is polled every 50 ms inside the loop, so a cancel takes effect within about
        // that time.
        cancel_poll.setInterval(50);
        QObject::connect(&cancel_poll, &QTimer::timeout, &loop, [&] {
            if (cancel->load()) {
                cancelled = true;
                reply->abort();
            }
        });
        cancel_poll.start();
    }

    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    inactivity.start();
    // A reply that has already finished would never emit finished again, so the loop is skipped.
    if (!reply->isFinished())
        loop.exec();
    inactivity.stop();
    cancel_poll.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Checked first: a cancel abort takes precedence over a timeout or a reply.
    if (cancelled) {
        result.outcome = HttpResult::Outcome::Cancelled;
        result.error = QStringLiteral("cancelled");
    } else if (timed_out) {
        // A request that never left means the connection itself did not come up in time.
        result.outcome = request_sent ? HttpResult::Outcome::TimedOut : HttpResult::Outcome::Unreachable;
        // For example, 30000 ms is reported as 30 s.
        result.error = QStringLiteral("no data for %1 s").arg(inactivity_timeout.count() / 1000.0);
    } else if (status.isValid()
               && (reply->error() == QNetworkReply::NoError
                   || reply->error() >= QNetworkReply::ContentAccessDenied)) {
        // Errors from 201 on are Qt's names for HTTP statuses: the reply itself arrived.
        result.outcome = HttpResult::Outcome::Reply;
        result.status = status.toInt();
        result.body = reply->readAll();
    } else if (!status.isValid() && is_unreachable(reply->error())) {
        result.outcome = HttpResult::Outcome::Unreachable;
        result.error = reply->errorString();
    } else {
        // Includes a stream that broke after the status line had arrived.
        result.outcome = HttpResult::Outcome::Failed;
        result.error = reply->errorString();
    }
    delete reply;
    return result;
}

// Returns the first n code points, counting a valid surrogate pair as one and a lone surrogate as
// one too. For "a", an astral character and "b" with n = 2, it returns 3 UTF-16 units.
QString left_code_points(const QString &text, qsizetype n)
{
    qsizetype i = 0;
    for (qsizetype count = 0; i < text.size() && count < n; ++count) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            i += 2;
        else
            ++i;
    }
    return text.left(i);
}

// Counts the same way as left_code_points, so the count of left_code_points(t, n) is n or the
// count of t, whichever is smaller.
qsizetype code_point_count(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return count;
}
