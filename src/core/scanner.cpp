/*
 * FileScannerThread works on its own thread in two phases. run first collects paths with _walk,
 * which is a dirent walk on Unix and QDirIterator elsewhere, and drops any path that contains one
 * of the lower-cased exclusion fragments. It then calls analyze_file on each path and reports
 * through signals: progress, status, the finished list, or an error. Both phases poll is_cancelled
 * between entries, and that flag is set by cancel or by the destructor. A cancelled scan emits no
 * completion signal.
 */
#include "core/scanner.h"

#include "core/metadata_reader.h"
#include "core/path_text.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#else
#include <QDirIterator>
#include <QFileInfo>
#endif

Q_LOGGING_CATEGORY(lcScanner, "core.scanner")

namespace {

// The fragments are lower-cased once at construction, so _is_excluded only has to lower-case the
// path it is checking.
QStringList lower_cased(const QStringList &fragments)
{
    QStringList out;
    out.reserve(fragments.size());
    for (const QString &fragment : fragments)
        out.append(fragment.toLower());
    return out;
}

} // namespace

FileScannerThread::FileScannerThread(const QString &directory, const QStringList &exclusions, QObject *parent)
    : QThread(parent), directory(directory), exclusions(lower_cased(exclusions))
{
    // Registration lets the signals that carry these types be queued from the scanning thread to
    // receivers on other threads.
    qRegisterMetaType<FileInfoPtr>("FileInfoPtr");
    qRegisterMetaType<FileInfoList>("FileInfoList");
}

FileScannerThread::~FileScannerThread()
{
    // The flag stops run at its next poll, and wait blocks until run has returned, so the thread
    // object never outlives a running scan.
    cancel();
    wait();
}

bool FileScannerThread::_is_excluded(const QString &path) const
{
    if (exclusions.isEmpty())
        return false;
    const QString lower = path.toLower();
    // A fragment may match anywhere in the full path, case-insensitively: "cache" excludes both
    // "/home/Cache/a.jpg" and "/x/mycache.txt".
    return std::any_of(exclusions.cbegin(), exclusions.cend(),
                       [&](const QString &fragment) { return lower.contains(fragment); });
}

#ifdef Q_OS_UNIX

// Depth first: a folder's files and links in name order, then each sub-folder in name order.
// d_type spares a stat call for nearly every entry; only links (and file systems that do
// not fill d_type) are stat'ed. A link to a folder is listed but not entered; a folder
// that cannot be read contributes nothing.
bool FileScannerThread::_walk(QStringList &files) const
{
    QByteArray root = QFile::encodeName(QDir::toNativeSeparators(directory));
    if (root.isEmpty())
        return true;
    // "/" is kept as it is, while "/photos/" becomes "/photos", so the prefix built below always
    // adds exactly one slash.
    if (root.size() > 1 && root.endsWith('/'))
        root.chop(1);

    std::vector<QByteArray> pending{root};
    std::vector<std::pair<QByteArray, unsigned char>> entries;
    std::vector<QByteArray> folders;
    while (!pending.empty()) {
        // pending is used as a stack, and the most recently pushed folder is read next.
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        DIR *dir = ::opendir(folder.constData());
        if (!dir)
            continue;
        entries.clear();
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            entries.emplace_back(QByteArray(name), entry->d_type);
        }
        ::closedir(dir);
        // Pairs compare by name first, so entries end up in byte order of their names.
        std::sort(entries.begin(), entries.end());

        // Only a root of "/" already ends with a slash.
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        folders.clear();
        for (const auto &[name, type] : entries) {
            if (is_cancelled.load(std::memory_order_relaxed))
                return false;
            const QByteArray path = prefix + name;
            unsigned char kind = type;
            // lstat does not follow links, so a link is classified as a link here and its target
            // is checked separately below.
            if (kind == DT_UNKNOWN) {
                struct stat st;
                if (::lstat(path.constData(), &st) != 0)
                    continue;
                kind = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
            }
            if (kind == DT_DIR) {
                folders.push_back(path);
                continue;
            }
            if (kind == DT_LNK) {
                struct stat st;
                // stat follows the link, so a link is kept only when its target is a regular file.
                if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
                    continue; // broken, or a link to a folder: listed, never entered
            } else if (kind != DT_REG) {
                continue;
            }
            const QString file = QFile::decodeName(path);
            if (!_is_excluded(file))
                files.append(file);
        }
        // Pushing the sub-folders in reverse puts the first-named one on top, so it and everything
        // below it are walked before its next sibling.
        pending.insert(pending.end(), folders.rbegin(), folders.rend());
    }
    return true;
}

#else

bool FileScannerThread::_walk(QStringList &files) const
{
    const QString root = QDir::toNativeSeparators(directory);
    if (root.isEmpty())
        return true;
    // Hidden and System make hidden entries count here just as they do in the Unix walk.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (is_cancelled.load(std::memory_order_relaxed))
            return false;
        const QString path = QDir::toNativeSeparators(it.next());
        const QFileInfo info = it.fileInfo();
        if (info.isFile() && !_is_excluded(path))
            files.append(path);
    }
    return true;
}

#endif

void FileScannerThread::run()
{
    try {
        emit status_updated(QStringLiteral("Counting files..."));

        QStringList paths;
        if (!_walk(paths))
            return;
        const int total = static_cast<int>(paths.size());
        if (total == 0) {
            // An empty tree still completes, with an empty list and no progress signals.
            emit scan_complete({});
            return;
        }

        FileInfoList files;
        files.reserve(total);
        for (int i = 0; i < total; ++i) {
            if (is_cancelled.load())
                break;
            const QString &path = paths.at(i);
            // Progress is throttled to every fifteenth file plus the last one: with 40 files it is
            // emitted at i = 0, 15, 30 and 39.
            if (i % 15 == 0 || i == total - 1) {
                emit progress_updated(i, total);
                emit status_updated(QStringLiteral("Scanning: ") + last_component(path));
            }
            files.append(analyze_file(path));
        }
        // A scan cancelled during analysis drops its partial list and emits nothing.
        if (is_cancelled.load())
            return;
        emit progress_updated(total, total);
        emit status_updated(QStringLiteral("Scan complete."));
        emit scan_complete(files);
    } catch (const std::exception &e) {
        qCCritical(lcScanner).noquote() << QStringLiteral("Scan of %1 failed: %2").arg(directory, QString::fromUtf8(e.what()));
        emit error_occurred(QString::fromUtf8(e.what()));
    } catch (...) {
        emit error_occurred(QStringLiteral("Unknown error"));
    }
}
