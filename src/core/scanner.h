#pragma once

#include "core/file_info.h"

#include <QStringList>
#include <QThread>

#include <atomic>

// Walks a folder tree, then analyses every file found, reporting progress; one object per scan.
class FileScannerThread : public QThread {
    Q_OBJECT
public:
    explicit FileScannerThread(const QString &directory, const QStringList &exclusions = {},
                               QObject *parent = nullptr);
    ~FileScannerThread() override; // cancels and waits

    void cancel() { is_cancelled.store(true); }
    bool _is_excluded(const QString &path) const;

    const QString directory;
    const QStringList exclusions; // lower-cased
    std::atomic_bool is_cancelled{false};

signals:
    void progress_updated(int current, int total);
    void status_updated(const QString &text);
    void scan_complete(const FileInfoList &files);
    void error_occurred(const QString &message);

protected:
    void run() override;

private:
    // Collects the kept files below `directory` in walk order; false when cancelled.
    bool _walk(QStringList &files) const;
};
