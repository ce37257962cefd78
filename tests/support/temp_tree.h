#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A temporary folder for a test, removed with the object; files are created by relative
// path with their parent folders.
class TempTree {
public:
    TempTree();
    bool is_valid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString path(const QString &relative) const { return dir_.filePath(relative); }
    // Writes `content` to `relative` (parents created); returns the full path.
    QString write(const QString &relative, const QByteArray &content = QByteArray());
    QString mkdir(const QString &relative);

private:
    QTemporaryDir dir_;
};

// Runs the test body with the working directory set to `dir`, restoring it afterwards.
class ScopedCwd {
public:
    explicit ScopedCwd(const QString &dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

private:
    QString previous_;
};
