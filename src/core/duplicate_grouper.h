#pragma once

#include "core/duplicate_detector.h"
#include "core/file_info.h"

#include <QThread>

#include <atomic>

// Runs the duplicate detector over the records of one scan on its own thread; one object
// per grouping. The records are handed over for the run and come back inside the groups.
class DuplicateGrouperThread : public QThread {
    Q_OBJECT
public:
    DuplicateGrouperThread(FileInfoList analyzed_files, double image_similarity,
                           QObject *parent = nullptr);
    ~DuplicateGrouperThread() override; // cancels and waits

    // Asks the run to stop; a cancelled run reports no groups.
    void cancel() { is_cancelled.store(true); }

    const FileInfoList analyzed_files;
    const double image_similarity;
    std::atomic_bool is_cancelled{false};

signals:
    void status_updated(const QString &text);
    // How far hashing has come, in thousandths of the bytes to read.
    void progress_updated(int current, int total);
    void grouping_complete(const DuplicateGroupList &groups);

protected:
    void run() override;
};
