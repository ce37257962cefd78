#pragma once

#include <QString>

#include <algorithm>

// Path texts taken apart without touching the disk.

// Index of the last path separator ('/', and '\' as well on Windows), or -1.
inline qsizetype last_separator(const QString &path)
{
#ifdef Q_OS_WIN
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
#else
    return path.lastIndexOf(QLatin1Char('/'));
#endif
}

// The last component of a path: the text after its last separator.
inline QString last_component(const QString &path)
{
    return path.mid(last_separator(path) + 1);
}
