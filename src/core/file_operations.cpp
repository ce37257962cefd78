#include "core/file_operations.h"

#include "core/file_operations_p.h"
#include "core/path_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcFileOps, "core.file_operations")

namespace {

// A candidate name is tried at most this often before move_file gives up.
constexpr int kMaxCollisionNumber = 100000;

file_operations_detail::BeforeClaimHook g_before_claim_hook;

QString error_text(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

std::filesystem::path fs_path(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString join_path(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    const QChar last = folder.back();
    if (last == QLatin1Char('/') || last == QDir::separator())
        return folder + name;
    return folder + QDir::separator() + name;
}

// True when any entry stands at the path: a file, a folder, or a link (even a broken one).
bool entry_exists(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
#else
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
#endif
}

enum class Claim {
    Moved,     // the source now stands at the candidate
    Taken,     // the candidate was taken meanwhile; try the next number
    NeedsCopy, // renaming is impossible here (another volume); copy instead
    Failed,
};

struct ClaimResult {
    Claim claim;
    QString reason; // set for Failed
};

ClaimResult failed(int error)
{
    return {Claim::Failed, error_text(error)};
}

#ifdef Q_OS_UNIX

// Hard link, then drop the old name: never replaces an existing entry. For file systems
// without a no-replace rename.
ClaimResult link_then_unlink(const QByteArray &from, const QByteArray &to)
{
    if (::link(from.constData(), to.constData()) != 0) {
        const int e = errno;
        if (e == EEXIST)
            return {Claim::Taken, {}};
        if (e == EXDEV || e == EPERM || e == ENOTSUP || e == EOPNOTSUPP || e == EMLINK)
            return {Claim::NeedsCopy, {}};
        return failed(e);
    }
    if (::unlink(from.constData()) != 0) {
        const int e = errno;
        ::unlink(to.constData());
        return failed(e);
    }
    return {Claim::Moved, {}};
}

ClaimResult rename_no_replace(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return {Claim::Moved, {}};
    const int e = errno;
    if (e == EEXIST)
        return {Claim::Taken, {}};
    if (e == EXDEV)
        return {Claim::NeedsCopy, {}};
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP && e != EOPNOTSUPP)
        return failed(e);
#endif
    return link_then_unlink(from, to);
}

// Writes all of `size` bytes, retrying short writes.
bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void sync_folder_of(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies the source to the target, which is created exclusively (so nothing is ever
// overwritten), with its permission bits and timestamps, flushes it to disk, and only then
// removes the source. A failed copy removes its partial target and leaves the source alone.
ClaimResult copy_then_remove(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);

    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        return failed(errno);

    if (S_ISLNK(st.st_mode)) {
        std::vector<char> link_text(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t len = ::readlink(from.constData(), link_text.data(), link_text.size() - 1);
        if (len < 0)
            return failed(errno);
        link_text[static_cast<size_t>(len)] = '\0';
        if (::symlink(link_text.data(), to.constData()) != 0)
            return errno == EEXIST ? ClaimResult{Claim::Taken, {}} : failed(errno);
        if (::unlink(from.constData()) != 0)
            return failed(errno);
        return {Claim::Moved, {}};
    }
    if (!S_ISREG(st.st_mode))
        return {Claim::Failed, QStringLiteral("only files can be moved to another volume")};

    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return failed(errno);
    if (::fstat(in, &st) != 0) {
        const int e = errno;
        ::close(in);
        return failed(e);
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e == EEXIST ? ClaimResult{Claim::Taken, {}} : failed(e);
    }

    auto abandon = [&](int error) {
        ::close(out);
        ::close(in);
        ::unlink(to.constData());
        return failed(error);
    };

    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        if (n == 0)
            break;
        if (!write_all(out, buffer.data(), static_cast<size_t>(n)))
            return abandon(errno);
    }
    // Permission bits and timestamps are carried where the target's file system allows.
    ::fchmod(out, st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    if (::fsync(out) != 0)
        return abandon(errno);
    if (::close(out) != 0) {
        const int e = errno;
        ::close(in);
        ::unlink(to.constData());
        return failed(e);
    }
    ::close(in);
    sync_folder_of(to);

    // The copy is complete and on disk; a source that cannot be removed now leaves both.
    if (::unlink(from.constData()) != 0)
        return failed(errno);
    return {Claim::Moved, {}};
}

#else // not Q_OS_UNIX

ClaimResult rename_no_replace(const QString &source, const QString &target)
{
    // QFile::rename never replaces an existing file, and copies across volumes itself.
    QFile file(source);
    if (file.rename(target))
        return {Claim::Moved, {}};
    if (entry_exists(target))
        return {Claim::Taken, {}};
    return {Claim::Failed, file.errorString()};
}

ClaimResult copy_then_remove(const QString &, const QString &)
{
    return {Claim::Failed, QStringLiteral("cannot move across volumes")};
}

#endif

#ifndef Q_OS_WIN
// Puts an entry that Qt moved somewhere other than a trash back where it was, and drops the
// .trashinfo file written beside it.
void restore_from(const QString &misplaced, const QString &original)
{
    ClaimResult result = rename_no_replace(misplaced, original);
    if (result.claim == Claim::NeedsCopy)
        result = copy_then_remove(misplaced, original);
    if (result.claim != Claim::Moved) {
        qCCritical(lcFileOps).noquote()
            << QStringLiteral("Could not put %1 back from %2: %3").arg(original, misplaced, result.reason);
        return;
    }
    const QFileInfo moved(misplaced);
    QFile::remove(moved.dir().filePath(QStringLiteral("../info/%1.trashinfo").arg(moved.fileName())));
}

// Whether `path` is an entry of a trash "files" folder: .../Trash/files/x (home trash),
// .../.Trash-UID/files/x or .../.Trash/UID/files/x (trash at the top of a volume).
bool lies_in_trash(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'));
    if (parts.size() < 4 || parts.at(parts.size() - 2) != QLatin1String("files"))
        return false;
    const QString trash = parts.at(parts.size() - 3);
    return trash == QLatin1String("Trash") || trash.startsWith(QLatin1String(".Trash-"))
        || (parts.size() >= 5 && parts.at(parts.size() - 4) == QLatin1String(".Trash"));
}
#endif

} // namespace

namespace file_operations_detail {

void set_before_claim_hook(BeforeClaimHook hook)
{
    g_before_claim_hook = std::move(hook);
}

QString numbered_candidate(const QString &first_choice, int n)
{
    if (n == 0)
        return first_choice;
    const qsizetype sep = last_separator(first_choice);
    const QString folder = first_choice.left(sep + 1);
    const QString name = first_choice.mid(sep + 1);
    // The suffix starts at the last dot, provided some character other than a dot stands
    // before it: ".profile" and "..x" have none, "a." has ".".
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    bool has_suffix = false;
    for (qsizetype i = 0; i < dot && !has_suffix; ++i)
        has_suffix = name.at(i) != QLatin1Char('.');
    if (!has_suffix)
        dot = name.size();
    return folder + name.left(dot) + QLatin1Char('_') + QString::number(n) + name.mid(dot);
}

} // namespace file_operations_detail

QString create_folder(const QString &path, const QString &name)
{
    const QString joined = QDir::toNativeSeparators(join_path(path, name));
    try {
        std::error_code ec;
        const std::filesystem::path target = fs_path(joined);
        std::filesystem::create_directories(target, ec);
        if (ec) {
            qCCritical(lcFileOps).noquote() << QStringLiteral("Error creating folder %1 at %2: %3")
                                                   .arg(name, path, QString::fromStdString(ec.message()));
            return {};
        }
        // create_directories is silent about a file standing where the folder should be.
        if (!std::filesystem::is_directory(target, ec)) {
            qCCritical(lcFileOps).noquote() << QStringLiteral("Error creating folder %1 at %2: %3")
                                                   .arg(name, path, error_text(ENOTDIR));
            return {};
        }
        return joined;
    } catch (const std::exception &e) {
        qCCritical(lcFileOps).noquote() << QStringLiteral("Error creating folder %1 at %2: %3")
                                               .arg(name, path, QString::fromUtf8(e.what()));
        return {};
    }
}

bool move_file(const QString &source, const QString &destination)
{
    auto fail = [&](const QString &reason) {
        qCCritical(lcFileOps).noquote()
            << QStringLiteral("Error moving file %1 to %2: %3").arg(source, destination, reason);
        return false;
    };
    try {
        if (!entry_exists(source))
            return fail(error_text(ENOENT));

        QString first_choice = destination;
        if (QFileInfo(destination).isDir())
            first_choice = join_path(destination, last_component(source));

        for (int n = 0; n <= kMaxCollisionNumber; ++n) {
            const QString candidate = file_operations_detail::numbered_candidate(first_choice, n);
            if (entry_exists(candidate))
                continue;
            if (g_before_claim_hook)
                g_before_claim_hook(candidate);

            ClaimResult result = rename_no_replace(source, candidate);
            if (result.claim == Claim::NeedsCopy)
                result = copy_then_remove(source, candidate);
            switch (result.claim) {
            case Claim::Moved:
                return true;
            case Claim::Taken:
                continue;
            case Claim::NeedsCopy:
            case Claim::Failed:
                return fail(result.reason);
            }
        }
        return fail(QStringLiteral("no free name left"));
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

bool remove_to_trash(const QString &filepath)
{
    if (!entry_exists(filepath))
        return false;
    auto fail = [&](const QString &reason) {
        qCCritical(lcFileOps).noquote()
            << QStringLiteral("Error moving file to trash %1: %2").arg(filepath, reason);
        return false;
    };
    try {
#ifndef Q_OS_WIN
        // Qt puts the home trash below the data folder; when that folder is missing it
        // reports success after dropping the file into the working directory instead.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty() || !QDir().mkpath(data))
            return fail(QStringLiteral("no data folder for the trash"));
#endif
        QFile file(filepath);
        if (!file.moveToTrash())
            return fail(file.errorString());
#ifndef Q_OS_WIN
        const QString trashed = file.fileName();
        if (!lies_in_trash(trashed)) {
            restore_from(trashed, filepath);
            return fail(QStringLiteral("the trash could not be used"));
        }
#endif
        return true;
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

bool permanent_delete(const QString &filepath)
{
    if (!entry_exists(filepath))
        return false;
#ifdef Q_OS_UNIX
    // unlink removes files and links but refuses folders.
    if (::unlink(QFile::encodeName(filepath).constData()) == 0)
        return true;
    const QString reason = error_text(errno);
#else
    QString reason;
    if (QFileInfo(filepath).isDir()) {
        reason = QStringLiteral("Is a directory");
    } else {
        QFile file(filepath);
        if (file.remove())
            return true;
        reason = file.errorString();
    }
#endif
    qCCritical(lcFileOps).noquote() << QStringLiteral("Error deleting file %1: %2").arg(filepath, reason);
    return false;
}
