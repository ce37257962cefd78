#include "service/rules_planner.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace rules_planner {
namespace {

using nlohmann::json;

struct Kind {
    const char *folder;      // destination folder, relative to the base folder
    const char *description; // start of the reason
    std::initializer_list<const char *> extensions;
};

// Documents by kind. Anything typed "document" that matches none goes to Documents/Other.
const std::array<Kind, 6> DOCUMENT_KINDS{{
    {"Documents/PDF", "PDF document", {".pdf"}},
    {"Documents/Word", "Word-processor document", {".docx", ".doc", ".odt", ".rtf", ".pages"}},
    {"Documents/Spreadsheets", "Spreadsheet", {".xlsx", ".xls", ".ods", ".csv", ".tsv", ".numbers"}},
    {"Documents/Presentations", "Presentation", {".pptx", ".ppt", ".odp", ".key"}},
    {"Documents/Text", "Text document", {".txt", ".md", ".rst", ".log"}},
    {"Documents/E-books", "E-book", {".epub", ".mobi", ".azw3"}},
}};

// Files of no known kind, sorted by what their extension says they are.
const std::array<Kind, 7> OTHER_KINDS{{
    {"Audio", "Audio file", {".mp3", ".wav", ".flac", ".aac", ".ogg", ".oga", ".m4a", ".wma", ".opus", ".aiff", ".mid"}},
    {"Archives", "Archive", {".zip", ".rar", ".7z", ".tar", ".gz", ".tgz", ".bz2", ".xz", ".zst", ".iso"}},
    {"Programs", "Program or installer", {".exe", ".msi", ".dmg", ".pkg", ".deb", ".rpm", ".apk", ".appimage", ".bat", ".cmd", ".sh"}},
    {"Fonts", "Font", {".ttf", ".otf", ".woff", ".woff2"}},
    {"Images/Other formats", "Image", {".svg", ".tif", ".tiff", ".psd", ".ico", ".avif", ".cr2", ".nef", ".arw", ".dng"}},
    {"Videos", "Video", {".m4v", ".mpg", ".mpeg", ".webm", ".3gp", ".ts"}},
    {"Documents/Other", "Document", {".html", ".htm", ".xml", ".json", ".yaml", ".yml"}},
}};

const std::array<const char *, 12> MONTHS{{"January", "February", "March", "April", "May", "June",
                                           "July", "August", "September", "October",
                                           "November", "December"}};

QString text_member(const json &entry, const char *key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

const Kind *find_kind(const auto &kinds, const QString &extension)
{
    for (const Kind &kind : kinds) {
        for (const char *candidate : kind.extensions) {
            if (extension == QLatin1String(candidate))
                return &kind;
        }
    }
    return nullptr;
}

// The last component of a path in either the Windows or the POSIX form.
QString last_component(QStringView path)
{
    while (path.endsWith(u'/') || path.endsWith(u'\\'))
        path.chop(1);
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1).toString();
}

bool is_reserved_device_name(const QString &name)
{
    // CON, PRN, AUX, NUL, COM0-9, LPT0-9, alone or followed by an extension.
    const qsizetype dot = name.indexOf(u'.');
    const QString stem = (dot < 0 ? name : name.left(dot)).toUpper();
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL")
        return true;
    return stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT"))
        && stem.at(3).isDigit() && stem.at(3).unicode() < 0x80;
}

// One file or folder name that every common file system accepts and that cannot climb
// out of its folder.
QString safe_name(QString name)
{
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f
            || QStringView(u"<>:\"/\\|?*").contains(c))
            c = u'_';
    }
    name = name.trimmed();
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("unnamed");
    if (is_reserved_device_name(name))
        name.prepend(u'_');
    constexpr qsizetype max_length = 200;
    if (name.size() > max_length)
        name = name.left(max_length);
    return name;
}

// ".jpg", ".tar" and the like: a dot, then 1 to 16 lower-case letters, digits, "_", "+"
// or "-", starting with a letter or digit.
bool is_plain_extension(QStringView extension)
{
    if (extension.size() < 2 || extension.size() > 17 || extension.front() != u'.')
        return false;
    for (qsizetype i = 1; i < extension.size(); ++i) {
        const char16_t c = extension[i].unicode();
        const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!alnum && (i == 1 || (c != u'_' && c != u'+' && c != u'-')))
            return false;
    }
    return true;
}

// The extension used for naming and for choosing a kind: the entry's own when it is a
// plain one, else the one of the file name; lower case with the dot, or empty.
QString plain_extension(const QString &given, const QString &file_name)
{
    const QString lowered = given.toLower();
    if (is_plain_extension(lowered))
        return lowered;
    const qsizetype dot = file_name.lastIndexOf(u'.');
    if (dot > 0) {
        const QString from_name = file_name.mid(dot).toLower();
        if (is_plain_extension(from_name))
            return from_name;
    }
    return {};
}

struct CaptureTime {
    QDate date;
    QTime time; // invalid when the text holds a date only
};

// Reads "2023:03:14 10:22:05" (the EXIF form) and the usual ISO-like variants; trailing
// fractions or zones are ignored. Placeholder dates such as "0000:00:00" are rejected.
std::optional<CaptureTime> parse_capture_time(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(\\d{4})[:\\-/.](\\d{1,2})[:\\-/.](\\d{1,2})"
        "(?:[ T]+(\\d{1,2})[:.\\-](\\d{2})(?:[:.\\-](\\d{2}))?)?"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    if (!date.isValid() || date.year() < 1800)
        return std::nullopt;
    QTime time;
    if (match.hasCaptured(4)) {
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.hasCaptured(6) ? match.captured(6).toInt() : 0);
        if (!time.isValid())
            return std::nullopt;
    }
    return CaptureTime{date, time};
}

struct Placement {
    QString folder;
    QString name;
    QString reason;
};

Placement place_image(const QString &file_name, const QString &extension,
                      const QString &capture_text)
{
    const auto capture = parse_capture_time(capture_text);
    if (!capture) {
        return {QStringLiteral("Images/Undated"), file_name,
                QStringLiteral("Image without a capture date; kept under its own name with "
                               "the other undated images.")};
    }
    const QDate &date = capture->date;
    const QString month = QLatin1String(MONTHS[size_t(date.month() - 1)]);
    const QString folder = QStringLiteral("Images/%1/%2 %3")
                               .arg(date.year())
                               .arg(date.month(), 2, 10, QLatin1Char('0'))
                               .arg(month);
    const QString day = QStringLiteral("%1 %2 %3").arg(date.day()).arg(month).arg(date.year());
    if (capture->time.isValid()) {
        return {folder,
                date.toString(QStringLiteral("yyyy-MM-dd"))
                    + capture->time.toString(QStringLiteral(" HH.mm.ss")) + extension,
                QStringLiteral("Photo taken on %1 at %2; filed by year and month and named "
                               "after its capture time.")
                    .arg(day, capture->time.toString(QStringLiteral("HH:mm:ss")))};
    }
    return {folder, date.toString(QStringLiteral("yyyy-MM-dd")) + extension,
            QStringLiteral("Photo taken on %1; filed by year and month and named after its "
                           "capture date.")
                .arg(day)};
}

Placement place(const QString &type, const QString &file_name, const QString &extension,
                const json &entry)
{
    if (type == u"image")
        return place_image(file_name, extension, text_member(entry, "DateTimeOriginal"));
    if (type == u"video") {
        return {QStringLiteral("Videos"), file_name,
                QStringLiteral("Video; videos are kept together in one folder.")};
    }
    if (type == u"document") {
        const Kind *kind = find_kind(DOCUMENT_KINDS, extension);
        if (!kind) {
            return {QStringLiteral("Documents/Other"), file_name,
                    QStringLiteral("Document; documents are filed by kind.")};
        }
        return {QLatin1String(kind->folder), file_name,
                QLatin1String(kind->description)
                    + QStringLiteral("; documents are filed by kind.")};
    }
    if (const Kind *kind = find_kind(OTHER_KINDS, extension)) {
        return {QLatin1String(kind->folder), file_name,
                QLatin1String(kind->description) + QStringLiteral("; filed by type.")};
    }
    if (extension.isEmpty()) {
        return {QStringLiteral("Other/No extension"), file_name,
                QStringLiteral("File without an extension; filed with the other files of "
                               "unknown type.")};
    }
    const QString label = extension.mid(1).toUpper();
    return {QStringLiteral("Other/") + label, file_name,
            QStringLiteral("%1 file; files of unknown type are filed by extension.").arg(label)};
}

// `path` relative to `base`, both in the Windows or the POSIX form, with "/" separators;
// empty when `path` does not lie under `base`. Windows-style paths compare without regard
// to case, as their file system does.
QString relative_to(QString path, QString base)
{
    path.replace(u'\\', u'/');
    base.replace(u'\\', u'/');
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        return {};
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
    const Qt::CaseSensitivity cs = drive.match(base + u'/').hasMatch() || base.startsWith(u"//")
        ? Qt::CaseInsensitive
        : Qt::CaseSensitive;
    if (path.size() <= base.size() + 1 || !path.startsWith(base, cs) || path.at(base.size()) != u'/')
        return {};
    return path.mid(base.size() + 1);
}

// "name.ext" -> "name (n).ext"; a leading dot does not start an extension.
QString numbered(const QString &name, int n)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

} // namespace

json make_plan(const json &files, const std::string &base_path)
{
    json plan = json::array();
    if (!files.is_array())
        return plan;

    struct Candidate {
        const json *entry;
        QString current; // path relative to the base folder, "/"-separated; empty outside it
        Placement placement;
    };
    std::vector<Candidate> candidates;
    QSet<QString> taken; // lower-cased destinations handed out or already occupied
    const QString base = QString::fromStdString(base_path);
    for (const json &entry : files) {
        if (!entry.is_object())
            continue;
        const QString path = text_member(entry, "path");
        const QString original_name = last_component(path);
        if (original_name.isEmpty())
            continue;
        const QString file_name = safe_name(original_name);
        const QString extension = plain_extension(text_member(entry, "extension"), file_name);
        Candidate candidate{&entry, relative_to(path, base),
                            place(text_member(entry, "type"), file_name, extension, entry)};
        // A file that already lies where the rules would put it keeps its place, and its
        // name is not given to anyone else.
        if (!candidate.current.isEmpty()
            && candidate.current == candidate.placement.folder + u'/' + candidate.placement.name) {
            taken.insert(candidate.current.toLower());
            continue;
        }
        // Files of the folder occupy their places until they move; no newcomer is sent
        // there, so a file numbered on an earlier run is recognised as in place below.
        if (!candidate.current.isEmpty())
            taken.insert(candidate.current.toLower());
        candidates.push_back(std::move(candidate));
    }

    for (const Candidate &candidate : candidates) {
        const Placement &placement = candidate.placement;
        QString destination = placement.folder + u'/' + placement.name;
        for (int n = 2; taken.contains(destination.toLower()) && destination != candidate.current; ++n)
            destination = placement.folder + u'/' + numbered(placement.name, n);
        if (destination == candidate.current)
            continue; // numbered on an earlier run and still in place
        taken.insert(destination.toLower());
        plan.push_back({{"original_path", candidate.entry->at("path")},
                        {"proposed_destination", destination.toStdString()},
                        {"reason", placement.reason.toStdString()}});
    }
    return plan;
}

} // namespace rules_planner
