#include "record_json.h"

#include <cstdio>

nlohmann::ordered_json file_info_to_json(const FileInfo &info)
{
    nlohmann::ordered_json o;
    o["path"] = json_text(info.path);
    o["filename"] = json_text(info.filename);
    o["size_bytes"] = info.size_bytes;
    o["type"] = json_text(info.type);
    o["extension"] = json_text(info.extension);
    o["summary"] = json_text(info.summary);
    if (info.width) o["width"] = *info.width;
    if (info.height) o["height"] = *info.height;
    if (info.DateTimeOriginal) o["DateTimeOriginal"] = json_text(*info.DateTimeOriginal);
    if (info.DateTime) o["DateTime"] = json_text(*info.DateTime);
    if (info.Make) o["Make"] = json_text(*info.Make);
    if (info.Model) o["Model"] = json_text(*info.Model);
    if (info.GPSInfo) o["GPSInfo"] = json_text(*info.GPSInfo);
    if (info.duration_seconds) o["duration_seconds"] = *info.duration_seconds;
    if (info.is_best) o["is_best"] = *info.is_best;
    return o;
}

namespace {

// Replace rather than throw on text that is not valid UTF-8 (it cannot come from QString,
// but a failed dump must never lose the whole output).
std::string dump(const nlohmann::ordered_json &value, int indent)
{
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool write(const std::string &text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

} // namespace

bool print_json(const nlohmann::ordered_json &value)
{
    return write(dump(value, 2) + '\n') && std::fflush(stdout) == 0;
}

bool print_records(const FileInfoList &files)
{
    if (files.isEmpty())
        return write("[]\n") && std::fflush(stdout) == 0;
    bool ok = write("[\n");
    for (qsizetype i = 0; i < files.size() && ok; ++i) {
        // Indented as one element of the array: every line of the object moves two places.
        std::string text = dump(file_info_to_json(*files.at(i)), 2);
        std::string shifted = "  ";
        shifted.reserve(text.size() + 64);
        for (char c : text) {
            shifted += c;
            if (c == '\n')
                shifted += "  ";
        }
        shifted += i + 1 < files.size() ? ",\n" : "\n";
        ok = write(shifted);
    }
    return ok && write("]\n") && std::fflush(stdout) == 0;
}
