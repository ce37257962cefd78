#pragma once

#include "core/file_info.h"

#include <QString>

// What a reader found about one file; merged into the record by analyze_file.
struct MetadataMap {
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> DateTimeOriginal;
    std::optional<QString> DateTime;
    std::optional<QString> Make;
    std::optional<QString> Model;
    std::optional<QString> GPSInfo;
    std::optional<double> duration_seconds;
};

// The lower-cased extension of the last path component, dot included; leading dots of the
// name are ignored; "." for a name that ends in a dot; empty when there is none.
QString file_extension(const QString &path);

// "image", "video", "document" or "unknown" for a lower-cased extension.
QString kind_for_extension(const QString &extension);

// The record for one file. Always returns a record; never throws.
FileInfoPtr analyze_file(const QString &path);

MetadataMap read_image_metadata(const QString &path);
MetadataMap extract_video_metadata(const QString &path);
QString get_document_summary(const QString &path);
