#include "core/config_store.h"

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcConfigStore, "core.config_store")

namespace {

struct EnvLine {
    QString key;   // empty for blank lines, comments and lines we cannot read
    QString value; // decoded value
};

// Reads one `.env` line: blank lines and `#` comments have no key; an `export ` prefix is
// allowed; a value in double quotes knows the escapes \\ \" \n \r; a value in single quotes
// is literal; an unquoted value is trimmed and loses a trailing ` # comment`.
EnvLine parse_line(QString line)
{
    EnvLine out;
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    if (line.startsWith(QChar(0xFEFF))) // byte-order mark that Windows editors put first
        line.remove(0, 1);
    QString s = line.trimmed();
    if (s.isEmpty() || s.startsWith(QLatin1Char('#')))
        return out;
    if (s.startsWith(QLatin1String("export ")) || s.startsWith(QLatin1String("export\t")))
        s = s.mid(7).trimmed();
    const qsizetype eq = s.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return out;
    out.key = s.left(eq).trimmed();
    QString v = s.mid(eq + 1).trimmed();

    if (v.startsWith(QLatin1Char('"'))) {
        QString decoded;
        bool closed = false;
        for (qsizetype i = 1; i < v.size(); ++i) {
            const QChar c = v.at(i);
            if (c == QLatin1Char('\\') && i + 1 < v.size()) {
                const QChar n = v.at(++i);
                if (n == QLatin1Char('n'))
                    decoded += QLatin1Char('\n');
                else if (n == QLatin1Char('r'))
                    decoded += QLatin1Char('\r');
                else if (n == QLatin1Char('"') || n == QLatin1Char('\\'))
                    decoded += n;
                else
                    decoded += QLatin1Char('\\') + n;
            } else if (c == QLatin1Char('"')) {
                closed = true;
                break;
            } else {
                decoded += c;
            }
        }
        out.value = closed ? decoded : v; // an unterminated quote is taken literally
        return out;
    }
    if (v.startsWith(QLatin1Char('\''))) {
        const qsizetype end = v.indexOf(QLatin1Char('\''), 1);
        out.value = end > 0 ? v.mid(1, end - 1) : v;
        return out;
    }
    for (qsizetype i = 1; i < v.size(); ++i) {
        if (v.at(i) == QLatin1Char('#') && v.at(i - 1).isSpace()) {
            v.truncate(i);
            break;
        }
    }
    out.value = v.trimmed();
    return out;
}

// Writes a value so that parse_line gives it back unchanged: plain when that is safe,
// otherwise in double quotes with escapes.
QString encode_value(const QString &value)
{
    bool plain = value.isEmpty()
        || (!value.front().isSpace() && !value.back().isSpace());
    for (const QChar c : value) {
        if (c == QLatin1Char('#') || c == QLatin1Char('"') || c == QLatin1Char('\'')
            || c == QLatin1Char('\\') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            plain = false;
            break;
        }
    }
    if (plain)
        return value;
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace

QString ConfigStore::read(const QString &key, const QString &default_value)
{
    const QByteArray name = key.toUtf8();
    if (qEnvironmentVariableIsSet(name.constData()))
        return qEnvironmentVariable(name.constData());

    QFile file(QString::fromLatin1(CONFIG_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return default_value;
    const QString text = QString::fromUtf8(file.readAll());
    QString result = default_value;
    bool found = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const EnvLine parsed = parse_line(line);
        if (parsed.key == key) {
            result = parsed.value; // the last line for a key wins
            found = true;
        }
    }
    return found ? result : default_value;
}

bool ConfigStore::write(const QString &key, const QString &value)
{
    const QString path = QString::fromLatin1(CONFIG_FILE);
    QByteArray original;
    {
        QFile in(path);
        if (in.exists()) {
            if (!in.open(QIODevice::ReadOnly)) {
                qCCritical(lcConfigStore, "Could not read %s: %s", CONFIG_FILE,
                           qUtf8Printable(in.errorString()));
                return false;
            }
            original = in.readAll();
        }
    }

    // Work on raw byte lines so every line we do not touch is written back unchanged.
    QList<QByteArray> lines = original.split('\n');
    const bool ended_with_newline = original.isEmpty() || original.endsWith('\n');
    if (ended_with_newline)
        lines.removeLast(); // the empty piece after the final line feed
    const QByteArray eol = original.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");

    qsizetype target = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (parse_line(QString::fromUtf8(lines.at(i))).key == key)
            target = i; // the line that reads wins, so that is the one to replace
    }
    const QByteArray new_line = (key + QLatin1Char('=') + encode_value(value)).toUtf8();
    if (target >= 0) {
        // Keep what stands before the key: a byte-order mark, indentation, an `export ` prefix.
        const QByteArray &old_line = lines.at(target);
        const QByteArray lead = old_line.left(old_line.indexOf(key.toUtf8()));
        const bool had_cr = old_line.endsWith('\r');
        lines[target] = lead + (had_cr ? new_line + '\r' : new_line);
    } else {
        // The last line may lack its line end; the one it gets matches the file's style.
        if (!ended_with_newline && eol == "\r\n" && !lines.last().endsWith('\r'))
            lines.last() += '\r';
        lines.append(eol == "\r\n" ? new_line + '\r' : new_line);
    }

    QByteArray out = lines.join('\n');
    if (ended_with_newline || target < 0)
        out += '\n';

    const bool is_new = !QFile::exists(path);
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly)) {
        qCCritical(lcConfigStore, "Could not write %s: %s", CONFIG_FILE,
                   qUtf8Printable(save.errorString()));
        return false;
    }
    if (save.write(out) != out.size() || !save.commit()) {
        qCCritical(lcConfigStore, "Could not write %s: %s", CONFIG_FILE,
                   qUtf8Printable(save.errorString()));
        save.cancelWriting();
        return false;
    }
    if (is_new) // the file will hold API keys: readable by its owner only
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QStringList ConfigStore::split_exclusions(const QString &value)
{
    QStringList out;
    for (const QString &item : value.split(QLatin1Char(','))) {
        const QString t = item.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

QStringList ConfigStore::exclusions()
{
    return split_exclusions(read(QStringLiteral("EXCLUSIONS"), QString()));
}

bool ConfigStore::is_true(const QString &value)
{
    return value.toLower() == QLatin1String("true");
}
