/*
 * Runs the duplicate detector on this thread, turns its progress into thousandths of the bytes
 * (or, with no bytes, of the files) and emits throttled updates. A finished run emits its groups,
 * a cancelled run emits nothing, and a thrown error emits an error status and an empty group list.
 */
#include "core/duplicate_grouper.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcGrouper, "core.duplicate_grouper")

namespace {
constexpr int kProgressSteps = 1000;
}

DuplicateGrouperThread::DuplicateGrouperThread(FileInfoList files, double similarity, QObject *parent)
    : QThread(parent), analyzed_files(std::move(files)), image_similarity(similarity)
{
    // Registered before start so the queued grouping_complete signal can carry the group list.
    register_duplicate_metatypes();
}

DuplicateGrouperThread::~DuplicateGrouperThread()
{
    // Stops and joins the run so the thread object is never destroyed while run() still uses it.
    cancel();
    wait();
}

void DuplicateGrouperThread::run()
{
    try {
        emit status_updated(QStringLiteral("Hashing and grouping duplicates…"));
        const DuplicateDetector detector(true, image_similarity, true);

        // Starts at -1 so the first report is always emitted.
        int last = -1;
        QElapsedTimer since_last;
        since_last.start();
        auto on_progress = [&](const DuplicateProgress &p) {
            // Bytes measure the work better than files: one large video outweighs many photos.
            double fraction = 0.0;
            if (p.bytes_total > 0)
                fraction = static_cast<double>(p.bytes_done) / static_cast<double>(p.bytes_total);
            else if (p.files_total > 0)
                fraction = static_cast<double>(p.files_done) / static_cast<double>(p.files_total);
            // For example, 2.5 GB done of 10 GB gives 250 of 1000.
            const int current = std::clamp(static_cast<int>(fraction * kProgressSteps), 0, kProgressSteps);
            // At most a few dozen reports a second reach the GUI thread.
            if (current == last || (current != kProgressSteps && since_last.elapsed() < 40))
                return;
            last = current;
            since_last.restart();
            emit progress_updated(current, kProgressSteps);
        };

        const DuplicateGroupList groups = detector.group_duplicates(analyzed_files, on_progress, &is_cancelled);
        // A cancelled run emits no completion signal.
        if (is_cancelled.load())
            return;
        emit grouping_complete(groups);
    } catch (const std::exception &e) {
        qCCritical(lcGrouper) << "grouping failed:" << e.what();
        emit status_updated(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        // The empty list still reaches listeners waiting for completion.
        emit grouping_complete({});
    } catch (...) {
        qCCritical(lcGrouper) << "grouping failed";
        emit status_updated(QStringLiteral("Error: unknown failure"));
        emit grouping_complete({});
    }
}
