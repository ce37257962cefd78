#pragma once

#include "core/file_info.h"

#include <nlohmann/json.hpp>

#include <QString>

// One record as a JSON object: the six always-present keys first, then the optional keys
// that are set, numbers as numbers. Shared by the sub-commands that print records.
nlohmann::ordered_json file_info_to_json(const FileInfo &info);

// UTF-8 for JSON strings.
inline std::string json_text(const QString &text)
{
    return text.toStdString();
}

// Writes `value` to stdout with a 2-space indent and a final line feed; false on a write error.
bool print_json(const nlohmann::ordered_json &value);

// Writes the records to stdout as one JSON array, record by record, so a large scan never
// holds its whole output in memory; false on a write error.
bool print_records(const FileInfoList &files);
