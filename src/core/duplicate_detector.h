#pragma once

#include "core/file_info.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// Two or more records judged to be copies, in walk order. The members are the scan's own
// shared records; the copy to keep is told by their `is_best` flags.
using DuplicateGroup = FileInfoList;
using DuplicateGroupList = QList<DuplicateGroup>;

Q_DECLARE_METATYPE(DuplicateGroupList)

// Registers the group list for queued signal arguments (idempotent, any thread).
void register_duplicate_metatypes();

// How far a grouping run has come. Files count every record of the input once all the
// tests that apply to it are done; bytes are the bytes those records hold (`size_bytes`).
struct DuplicateProgress {
    qint64 files_done = 0;
    qint64 files_total = 0;
    qint64 bytes_done = 0;
    qint64 bytes_total = 0;
};

// Called on the grouping thread, from time to time and once at the end; must be cheap.
using DuplicateProgressCallback = std::function<void(const DuplicateProgress &)>;

// Higher is better: pixel area and size, minus a large penalty for download, temporary,
// application-data and recycle folders.
double score_file_heuristic(const FileInfo &file_info);

// Lower-case hex SHA-256 of the whole file (64 characters); empty when it cannot be read.
QString hash_file(const QString &filepath);

// 64-bit wavelet hash of an image file, after its EXIF orientation is applied; no value
// when the image cannot be read. Bit 63 is the first coefficient (row-major, 8 x 8).
std::optional<quint64> get_image_phash(const QString &filepath);

// "{size}_{duration}_{first frame hash}"; "{size}" alone on failure; empty when the file
// does not exist. A video whose first frame cannot be read ends in "_" (no frame part).
QString get_video_fingerprint(const QString &filepath);

// Number of differing bits of two hashes, 0 to 64.
int hash_distance(quint64 a, quint64 b);

// Largest number of differing bits that still counts as similar at `similarity` (0..1].
int max_distance_for_similarity(double similarity);

class DuplicateDetector {
public:
    explicit DuplicateDetector(bool exact_match = true, double image_similarity = 0.95,
                               bool video_similarity = true);

    // Groups the records: exact groups, then image groups, then video groups, repeated
    // groups removed; sets `is_best` on every grouped record. Runs the per-file work on a
    // bounded pool but returns exactly what the one-file-at-a-time algorithm returns.
    // `progress` may be empty. When `cancel` becomes true the run stops early and returns
    // an empty list without touching any record.
    DuplicateGroupList group_duplicates(const FileInfoList &files,
                                        const DuplicateProgressCallback &progress = {},
                                        const std::atomic_bool *cancel = nullptr) const;

    const bool exact_match;
    const double image_similarity;
    const bool video_similarity;
};

// Shorthand used by the grouper thread: the default exact and video tests with the given
// image similarity (a fraction; 0 switches the image test off).
DuplicateGroupList group_duplicates(const FileInfoList &files, double similarity_threshold,
                                    const DuplicateProgressCallback &progress = {},
                                    const std::atomic_bool *cancel = nullptr);
