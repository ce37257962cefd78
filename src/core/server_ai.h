#pragma once

#include "core/ai_agent.h"
#include "core/file_info.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>

// Asks the hosted planning service for a plan: one POST of the compact file list to
// {api_base}/ai/organize with the caller's access token. Emits exactly one of plan_ready
// or error_occurred per run. Texts of connection-type failures contain "Cannot reach",
// "connection" or "network", by which the organizer view falls back to a direct provider.
class ServerPlannerThread : public QThread {
    Q_OBJECT
public:
    static inline const QString default_api_base = QStringLiteral("http://127.0.0.1:8000");
    static constexpr std::chrono::milliseconds default_timeout = std::chrono::seconds(90);

    // `api_base` loses every trailing "/". `timeout` applies to connecting and, separately,
    // to each wait for data; it does not bound the whole exchange.
    ServerPlannerThread(QString token, FileInfoList files, QString base_path,
                        QString api_base = default_api_base,
                        std::chrono::milliseconds timeout = default_timeout,
                        QObject *parent = nullptr);
    // Aborts a request still in flight and waits; nothing is emitted after that.
    ~ServerPlannerThread() override;

    // The request body: {"files": [compact entries], "base_path": ...}, one line, ASCII-only.
    static QByteArray request_body(const FileInfoList &files, const QString &base_path);
    // The compact entries as a JSON array text (path, type, extension, DateTimeOriginal for
    // images, summary cut to 120 code points for documents).
    static QByteArray _compact_files(const FileInfoList &files);
    // The `detail` (or `detail.message`) of an error body, or `fallback`.
    static QString _safe_detail(const QByteArray &body, const QString &fallback);

    const QString token;
    const FileInfoList files;
    const QString base_path;
    const QString api_base;
    const std::chrono::milliseconds timeout;

signals:
    void plan_ready(const Plan &plan); // also when empty
    void error_occurred(const QString &message);

protected:
    void run() override;

private:
    std::atomic_bool is_cancelled{false};
};
