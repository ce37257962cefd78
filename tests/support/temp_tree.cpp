/*
 * Creates files and folders by relative path inside TempTree's temporary folder, and has ScopedCwd
 * change the process working directory and restore it on destruction.
 */
#include "support/temp_tree.h"

#include <QFile>
#include <QFileInfo>

TempTree::TempTree() = default;

QString TempTree::write(const QString &relative, const QByteArray &content)
{
    const QString full = dir_.filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    // When the file cannot be opened nothing is written, yet the full path is still returned.
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return full;
}

QString TempTree::mkdir(const QString &relative)
{
    const QString full = dir_.filePath(relative);
    QDir().mkpath(full);
    return full;
}

// The previous directory is captured before the change, so the destructor restores exactly it.
ScopedCwd::ScopedCwd(const QString &dir) : previous_(QDir::currentPath())
{
    QDir::setCurrent(dir);
}

ScopedCwd::~ScopedCwd()
{
    QDir::setCurrent(previous_);
}
