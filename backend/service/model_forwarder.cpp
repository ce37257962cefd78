/*
 * Turns compact JSON file entries into the desktop planner's FileInfo records and wraps that
 * planner into a PlanForwarder. The forwarder built by make_model_forwarder holds its own
 * organizer, rebuilds the records for each request, asks for a plan and converts each PlanItem
 * back to nlohmann JSON through Qt's JSON writer. An empty plan becomes nullopt, which
 * PlanningService treats the same as a failed forward.
 */
#include "service/model_forwarder.h"

#include "core/ai_agent.h"

#include <QJsonDocument>
#include <QRegularExpression>

using nlohmann::json;

namespace {

// A missing key and a non-string value both give an empty QString, so every record field below is
// either the entry's text or empty.
QString text_of(const json &entry, const char *key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                : QString();
}

} // namespace

FileInfoList file_infos_from_entries(const json &files)
{
    FileInfoList records;
    if (!files.is_array())
        return records;
    for (const json &entry : files) {
        if (!entry.is_object())
            continue;
        auto record = std::make_shared<FileInfo>();
        record->path = text_of(entry, "path");
        // The name is the text after the last slash or backslash, so "C:\a\b.jpg" and "/a/b.jpg"
        // both give "b.jpg"; a path that ends in a separator gives an empty name.
        record->filename = record->path.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
        record->type = text_of(entry, "type");
        record->extension = text_of(entry, "extension");
        record->summary = text_of(entry, "summary");
        // DateTimeOriginal is assigned only when the entry has non-empty text for it, leaving the
        // record's default value otherwise.
        if (const QString taken = text_of(entry, "DateTimeOriginal"); !taken.isEmpty())
            record->DateTimeOriginal = taken;
        records.append(record);
    }
    return records;
}

PlanForwarder make_model_forwarder(const QString &provider, const QString &api_key,
                                   const QString &model)
{
    return [organizer = AIFolderOrganizer(provider, api_key, model)](
               const json &files, const std::string &base_path) -> std::optional<json> {
        const Plan plan = organizer.generate_plan(file_infos_from_entries(files),
                                                  QString::fromStdString(base_path));
        if (plan.isEmpty())
            return std::nullopt;
        json items = json::array();
        for (const PlanItem &item : plan) {
            const QByteArray object = QJsonDocument(item.to_json()).toJson(QJsonDocument::Compact);
            // Each item is serialised compactly and parsed again with exceptions turned off, so an
            // item that fails to parse is pushed as a discarded value instead of throwing.
            items.push_back(json::parse(object.toStdString(), nullptr, false));
        }
        return items;
    };
}
