/*
 * Implements orgpaths by first breaking each path into a Split (drive, rooted flag, cleaned
 * components) and working on those pieces rather than on raw text. name, parent, join and
 * display_folder rebuild text from Split with the native separator. absolute_destination and
 * tree_components hand the work to QDir instead.
 */
#include "ui/organizer_paths.h"

#include <QDir>

namespace orgpaths {

namespace {

#ifdef Q_OS_WIN
constexpr bool kWindows = true;
constexpr QChar kSep = u'\\';
#else
constexpr bool kWindows = false;
constexpr QChar kSep = u'/';
#endif

// On Windows both slashes separate components; elsewhere a backslash is an ordinary character of a
// name.
bool is_sep(QChar c) { return c == u'/' || (kWindows && c == u'\\'); }

Qt::CaseSensitivity path_case() { return kWindows ? Qt::CaseInsensitive : Qt::CaseSensitive; }

// A path split the way a pure path object sees it: drive (Windows only), whether it is
// rooted, and its components with empty and "." components dropped.
struct Split {
    QString drive;
    bool root = false;
    QStringList parts;

    QString text() const
    {
        QString s = drive;
        if (root)
            s += kSep;
        s += parts.join(kSep);
        // An empty result, e.g. from splitting "" or "./", prints as "." so a relative path never
        // comes back as empty text.
        return s.isEmpty() ? QStringLiteral(".") : s;
    }
};

Split split(const QString &path)
{
    Split r;
    QString rest = path;
    // A drive is only a letter and a colon at the very start, so "C:x" gives drive "C:" and the
    // relative rest "x".
    if (kWindows && rest.size() >= 2 && rest.at(1) == u':' && rest.at(0).isLetter()) {
        r.drive = rest.left(2);
        rest = rest.mid(2);
    }
    r.root = !rest.isEmpty() && is_sep(rest.at(0));
    QString part;
    const auto flush = [&] {
        if (!part.isEmpty() && part != u".")
            r.parts << part;
        part.clear();
    };
    for (const QChar c : rest) {
        if (is_sep(c))
            flush();
        else
            part += c;
    }
    flush();
    return r;
}

// A b with its own drive replaces a unless the drives match, ignoring case, and b is not rooted; a
// rooted b without a drive keeps a's drive; otherwise b's components are appended. On Windows, a =
// "C:\data" and b = "\tmp" give "C:\tmp".
Split joined(const Split &a, const Split &b)
{
    if (!b.drive.isEmpty()) {
        if (b.root || b.drive.compare(a.drive, path_case()) != 0)
            return b;
        Split r = a;
        r.parts += b.parts;
        return r;
    }
    if (b.root) {
        Split r = b;
        r.drive = a.drive;
        return r;
    }
    Split r = a;
    r.parts += b.parts;
    return r;
}

} // namespace

QString name(const QString &path)
{
    const Split s = split(path);
    return s.parts.isEmpty() ? QString() : s.parts.last();
}

QString parent(const QString &path)
{
    Split s = split(path);
    if (!s.parts.isEmpty())
        s.parts.removeLast();
    return s.text();
}

QString display_folder(const QString &folder, const QString &base)
{
    const Split f = split(folder);
    const Split b = split(base);
    // folder lies inside base only if drive and rootedness match and base's components are a
    // prefix of folder's; e.g. folder "/a/b/c" with base "/a" gives "b/c".
    bool inside = f.drive.compare(b.drive, path_case()) == 0 && f.root == b.root
                  && f.parts.size() >= b.parts.size();
    for (qsizetype i = 0; inside && i < b.parts.size(); ++i)
        inside = f.parts.at(i).compare(b.parts.at(i), path_case()) == 0;
    if (!inside)
        return f.text();
    const QStringList rest = f.parts.mid(b.parts.size());
    return rest.isEmpty() ? QStringLiteral(".") : rest.join(kSep);
}

QString join(const QString &base, const QString &folder, const QString &file_name)
{
    Split r = joined(split(base), split(folder));
    if (!file_name.isEmpty())
        r = joined(r, split(file_name));
    return r.text();
}

bool is_absolute(const QString &path)
{
    if (kWindows) {
        const Split s = split(path);
        // A rooted path without a drive counts as absolute only when it starts with a doubled
        // separator; "\x" alone is relative to the current drive.
        return s.root && (!s.drive.isEmpty() || path.startsWith(QStringLiteral("\\\\"))
                          || path.startsWith(QStringLiteral("//")));
    }
    return path.startsWith(u'/');
}

QString absolute_destination(const QString &base, const QString &destination)
{
    if (destination.isEmpty() || is_absolute(destination))
        return destination;
    // cleanPath resolves ".." on the text alone, so "x/../../y" climbs above base without the disk
    // being consulted.
    return QDir::toNativeSeparators(QDir::cleanPath(base + u'/' + destination));
}

QStringList tree_components(const QString &base, const QString &destination)
{
    // relativeFilePath yields ".." components where destination lies outside base; the loop splits
    // at either separator and drops empty pieces.
    const QString rel = QDir(base).relativeFilePath(destination);
    QStringList parts;
    QString part;
    for (const QChar c : rel) {
        if (c == u'/' || c == u'\\') {
            if (!part.isEmpty())
                parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.isEmpty())
        parts << part;
    return parts;
}

} // namespace orgpaths
