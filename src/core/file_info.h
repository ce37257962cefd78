#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

// The record of one analysed file. One object per file, shared by pointer between every
// list, group and card, so a change made through one holder (is_best) is seen by all.
// The six always-present keys are plain members; the optional keys are std::optional and
// stay empty when the file's reader could not supply them.
struct FileInfo {
    QString path;            // as given to analyze_file, native separators
    QString filename;        // last path component
    qint64 size_bytes = 0;   // 0 when the size cannot be read
    QString type = QStringLiteral("unknown"); // "image", "video", "document", "unknown"
    QString extension;       // lower-case, dot included, may be empty or "."
    QString summary;         // first 500 code points of a plain-text document

    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> DateTimeOriginal;
    std::optional<QString> DateTime;
    std::optional<QString> Make;
    std::optional<QString> Model;
    std::optional<QString> GPSInfo;
    std::optional<double> duration_seconds;

    // Set by the duplicate detector for records it placed in a group; changed by the cards.
    std::optional<bool> is_best;
};

using FileInfoPtr = std::shared_ptr<FileInfo>;
using FileInfoList = QList<FileInfoPtr>;

Q_DECLARE_METATYPE(FileInfoPtr)
Q_DECLARE_METATYPE(FileInfoList)
