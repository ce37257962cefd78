#include "core/duplicate_detector.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QStringList>

#include "core/image_hash.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <openssl/evp.h>
#include <xxhash.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

Q_LOGGING_CATEGORY(lcDuplicates, "core.duplicate_detector")

void register_duplicate_metatypes()
{
    qRegisterMetaType<FileInfoPtr>();
    qRegisterMetaType<FileInfoList>();
    qRegisterMetaType<DuplicateGroupList>();
}

double score_file_heuristic(const FileInfo &file_info)
{
    const double area = double(file_info.width.value_or(0)) * double(file_info.height.value_or(0));
    double score = area * 0.1 + (double(file_info.size_bytes) / 1048576.0) * 10.0;
    const QString lower = file_info.path.toLower();
    static const QLatin1String penalised[] = {QLatin1String("downloads"), QLatin1String("temp"),
                                              QLatin1String("appdata"), QLatin1String("recycle")};
    const bool bad = std::any_of(std::begin(penalised), std::end(penalised),
                                 [&](QLatin1String f) { return lower.contains(f); });
    score += bad ? -1000000.0 : 1000.0;
    return score;
}

std::optional<quint64> get_image_phash(const QString &filepath)
{
    return image_file_whash(filepath, ImageDecode::Reduced);
}

QString get_video_fingerprint(const QString &filepath)
{
    try {
        cv::VideoCapture capture(QFile::encodeName(filepath).toStdString(), cv::CAP_FFMPEG);
        QString frame_part;
        double fps = 0.0;
        double frames = 0.0;
        if (capture.isOpened()) {
            cv::Mat frame;
            if (capture.read(frame) && !frame.empty() && frame.type() == CV_8UC3) {
                // Hashing the BGR frame turns it into grey levels from its red, green and
                // blue channels, as hashing it after conversion to RGB order would.
                if (const auto hash = bgr_frame_whash(frame.data, frame.cols, frame.rows, qsizetype(frame.step)))
                    frame_part = QStringLiteral("%1").arg(*hash, 16, 16, QLatin1Char('0'));
            }
            fps = capture.get(cv::CAP_PROP_FPS);
            frames = capture.get(cv::CAP_PROP_FRAME_COUNT);
        }
        qint64 duration = 0;
        // A non-video renamed to .mp4 may open and report an absurd negative frame count.
        if (fps > 0.0 && std::isfinite(fps) && frames >= 0.0 && std::isfinite(frames)) {
            const double seconds = std::nearbyint(frames / fps); // halves to the even neighbour
            if (seconds < 9.0e18)
                duration = qint64(seconds);
        }
        const QFileInfo info(filepath);
        if (!info.exists())
            return {};
        capture.release();
        return QString::number(info.size()) + QLatin1Char('_') + QString::number(duration) + QLatin1Char('_')
            + frame_part;
    } catch (const std::exception &) {
        const QFileInfo info(filepath);
        return info.exists() ? QString::number(info.size()) : QString();
    }
}

int hash_distance(quint64 a, quint64 b)
{
    return std::popcount(a ^ b);
}

int max_distance_for_similarity(double similarity)
{
    return int(std::floor(64.0 * (1.0 - similarity) + 1e-9));
}

DuplicateDetector::DuplicateDetector(bool exact_match_, double image_similarity_, bool video_similarity_)
    : exact_match(exact_match_), image_similarity(image_similarity_), video_similarity(video_similarity_)
{
    register_duplicate_metatypes();
}

namespace {

// The state of one record during a run; filled by the workers, read in walk order after.
struct Entry {
    bool takes_part = false;  // regular file, not a link, first path of its inode
    qint64 disk_size = -1;
    bool needs_full_hash = false;
    QString digest;           // SHA-256, when the exact test needs it
    std::optional<quint64> image_hash;
    QString fingerprint;      // video fingerprint with a frame part
};

struct FileIdentity {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileIdentity &o) const { return dev == o.dev && ino == o.ino; }
};

struct FileIdentityHash {
    size_t operator()(const FileIdentity &id) const { return std::hash<quint64>()(quint64(id.dev) * 1000003u ^ quint64(id.ino)); }
};

constexpr qsizetype kBlock = 65536;
// Files up to this size are digested whole at the first read; larger ones are first told
// apart by a hash of their head and tail.
constexpr qint64 kWholeReadLimit = 65536;
constexpr qint64 kEdge = 16384;

class Fd {
public:
    explicit Fd(const QString &path) : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Reads up to `size` bytes at `offset`; false on a read error or a short file.
bool read_at(int fd, char *buffer, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString sha256_hex(const char *data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data, size, digest, &len, EVP_sha256(), nullptr) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(len)).toHex());
}

// SHA-256 of a whole file read in 64 KiB blocks, counting the bytes as it goes.
QString sha256_file(const QString &path, std::atomic<qint64> &bytes_read, qint64 &read_here,
                    const std::atomic_bool *cancel)
{
    Fd fd(path);
    if (!fd.ok())
        return {};
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return {};
    std::unique_ptr<char[]> block(new char[kBlock]);
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return {};
        const ssize_t n = ::read(fd.get(), block.get(), size_t(kBlock));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        bytes_read.fetch_add(n, std::memory_order_relaxed);
        read_here += n;
        if (EVP_DigestUpdate(ctx.get(), block.get(), size_t(n)) != 1)
            return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(len)).toHex());
}

// First look at a file whose size another file shares: the full digest of a small file, or a
// hash of head and tail of a larger one. Empty when the file cannot be read.
struct FirstLook {
    bool readable = false;
    QString digest;          // set for small files
    XXH128_hash_t edges{0, 0}; // set for larger files
};

FirstLook first_look(const QString &path, qint64 size)
{
    FirstLook look;
    Fd fd(path);
    if (!fd.ok())
        return look;
    if (size <= kWholeReadLimit) {
        std::unique_ptr<char[]> buffer(new char[size_t(std::max<qint64>(size, 1))]);
        if (!read_at(fd.get(), buffer.get(), size, 0))
            return look;
        char extra;
        if (::pread(fd.get(), &extra, 1, off_t(size)) != 0) // grown since it was measured
            return look;
        look.digest = sha256_hex(buffer.get(), size_t(size));
        look.readable = !look.digest.isEmpty();
        return look;
    }
    std::unique_ptr<char[]> buffer(new char[size_t(2 * kEdge)]);
    if (!read_at(fd.get(), buffer.get(), kEdge, 0) || !read_at(fd.get(), buffer.get() + kEdge, kEdge, size - kEdge))
        return look;
    look.edges = XXH3_128bits(buffer.get(), size_t(2 * kEdge));
    look.readable = true;
    return look;
}

bool has_frame_part(const QString &fingerprint)
{
    const qsizetype last = fingerprint.lastIndexOf(QLatin1Char('_'));
    return last > 0 && last < fingerprint.size() - 1 && fingerprint.count(QLatin1Char('_')) == 2;
}

// Runs `task(i)` for i in [0, count) on a bounded set of threads; the calling thread reports
// progress meanwhile. Returns false when cancelled.
template <typename Task, typename Report>
bool run_parallel(qsizetype count, const Task &task, const Report &report, const std::atomic_bool *cancel)
{
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 16);
    std::atomic<qsizetype> next{0};
    std::atomic<int> running{0};
    std::mutex mutex;
    std::condition_variable done;
    std::exception_ptr failure;
    auto worker = [&] {
        try {
            for (;;) {
                if (cancel && cancel->load(std::memory_order_relaxed))
                    break;
                const qsizetype i = next.fetch_add(1);
                if (i >= count)
                    break;
                task(i);
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
            next.store(count);
        }
        std::lock_guard lock(mutex);
        --running;
        done.notify_all();
    };
    std::vector<std::thread> pool;
    const int used = int(std::min<qsizetype>(threads, std::max<qsizetype>(count, 1)));
    running = used;
    pool.reserve(size_t(used));
    for (int t = 0; t < used; ++t)
        pool.emplace_back(worker);
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            done.wait_for(lock, std::chrono::milliseconds(100));
            lock.unlock();
            report();
            lock.lock();
        }
    }
    for (std::thread &t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    return !(cancel && cancel->load());
}

bool cancelled(const std::atomic_bool *cancel)
{
    return cancel && cancel->load();
}

} // namespace

QString hash_file(const QString &filepath)
{
    std::atomic<qint64> bytes_read{0};
    qint64 read_here = 0;
    return sha256_file(filepath, bytes_read, read_here, nullptr);
}

DuplicateGroupList DuplicateDetector::group_duplicates(const FileInfoList &files, const DuplicateProgressCallback &progress,
                                                       const std::atomic_bool *cancel) const
{
    const qsizetype count = files.size();
    std::vector<Entry> entries(static_cast<size_t>(count));
    DuplicateProgress state;
    state.files_total = count;
    for (const FileInfoPtr &f : files)
        state.bytes_total += std::max<qint64>(f ? f->size_bytes : 0, 0);

    // Which records take part: regular files reached by their own path, once per inode.
    // A symbolic link shares its target's data, and two paths of one inode are one file:
    // offering either as the other's copy could remove the only copy.
    std::unordered_set<FileIdentity, FileIdentityHash> seen;
    for (qsizetype i = 0; i < count; ++i) {
        if (!files[i])
            continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(files[i]->path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!seen.insert(FileIdentity{st.st_dev, st.st_ino}).second)
            continue;
        entries[size_t(i)].takes_part = true;
        entries[size_t(i)].disk_size = st.st_size;
    }
    if (cancelled(cancel))
        return {};

    // Exact test, first look: only files that share their size with another file can have a
    // byte-identical copy; of those, small ones are digested whole and larger ones hashed at
    // head and tail, so that only files still alike are read completely.
    if (exact_match) {
        std::unordered_map<qint64, std::vector<qsizetype>> by_size;
        for (qsizetype i = 0; i < count; ++i)
            if (entries[size_t(i)].takes_part)
                by_size[entries[size_t(i)].disk_size].push_back(i);
        std::vector<qsizetype> candidates;
        for (qsizetype i = 0; i < count; ++i)
            if (entries[size_t(i)].takes_part && by_size[entries[size_t(i)].disk_size].size() > 1)
                candidates.push_back(i);
        std::vector<FirstLook> looks(static_cast<size_t>(candidates.size()));
        const bool finished = run_parallel(
            qsizetype(candidates.size()),
            [&](qsizetype k) {
                const qsizetype i = candidates[size_t(k)];
                looks[size_t(k)] = first_look(files[i]->path, entries[size_t(i)].disk_size);
            },
            [] {}, cancel);
        if (!finished)
            return {};
        struct EdgeKey {
            qint64 size;
            XXH128_hash_t edges;
            bool operator==(const EdgeKey &o) const { return size == o.size && XXH128_isEqual(edges, o.edges); }
        };
        struct EdgeKeyHash {
            size_t operator()(const EdgeKey &k) const { return size_t(k.edges.low64 ^ quint64(k.size)); }
        };
        std::unordered_map<EdgeKey, int, EdgeKeyHash> edge_counts;
        for (size_t k = 0; k < candidates.size(); ++k) {
            const FirstLook &look = looks[k];
            Entry &e = entries[size_t(candidates[k])];
            if (!look.readable)
                continue;
            if (!look.digest.isEmpty())
                e.digest = look.digest;
            else
                ++edge_counts[EdgeKey{e.disk_size, look.edges}];
        }
        for (size_t k = 0; k < candidates.size(); ++k) {
            const FirstLook &look = looks[k];
            Entry &e = entries[size_t(candidates[k])];
            if (look.readable && look.digest.isEmpty() && edge_counts[EdgeKey{e.disk_size, look.edges}] > 1)
                e.needs_full_hash = true;
        }
    }

    // Full digests, image hashes and video fingerprints, one record per task, in parallel.
    const bool image_test = image_similarity > 0;
    std::atomic<qint64> files_done{0};
    std::atomic<qint64> bytes_done{0};
    std::atomic<qint64> bytes_read{0};
    auto report = [&] {
        if (!progress)
            return;
        DuplicateProgress p = state;
        p.files_done = files_done.load();
        p.bytes_done = std::min(bytes_done.load() + bytes_read.load(), state.bytes_total);
        progress(p);
    };
    const bool finished = run_parallel(
        count,
        [&](qsizetype i) {
            if (!files[i]) {
                files_done.fetch_add(1);
                return;
            }
            Entry &e = entries[size_t(i)];
            const FileInfo &f = *files[i];
            qint64 read_here = 0;
            if (e.takes_part) {
                if (e.needs_full_hash)
                    e.digest = sha256_file(f.path, bytes_read, read_here, cancel);
                if (image_test && f.type == QLatin1String("image"))
                    e.image_hash = get_image_phash(f.path);
                if (video_similarity && f.type == QLatin1String("video")) {
                    // A video without a readable first frame would share "{size}_0_" with any
                    // other unreadable video of its size: it takes no part in this test.
                    const QString fp = get_video_fingerprint(f.path);
                    if (has_frame_part(fp))
                        e.fingerprint = fp;
                }
            }
            bytes_read.fetch_sub(read_here);
            bytes_done.fetch_add(std::max<qint64>(f.size_bytes, 0));
            files_done.fetch_add(1);
        },
        report, cancel);
    if (!finished)
        return {};

    // From here on, strictly in walk order: the collections of the one-file-at-a-time
    // algorithm, fed with the values computed above.
    QHash<QString, qsizetype> exact_index;
    QList<FileInfoList> exact_lists;
    std::vector<std::pair<quint64, FileInfoList>> image_lists;
    QHash<QString, qsizetype> video_index;
    QList<FileInfoList> video_lists;
    for (qsizetype i = 0; i < count; ++i) {
        const Entry &e = entries[size_t(i)];
        if (!e.takes_part)
            continue;
        if (exact_match && !e.digest.isEmpty()) {
            auto it = exact_index.find(e.digest);
            if (it == exact_index.end()) {
                exact_index.insert(e.digest, exact_lists.size());
                exact_lists.append(FileInfoList{files[i]});
            } else {
                exact_lists[*it].append(files[i]);
            }
        }
        if (e.image_hash) {
            bool placed = false;
            for (auto &[founder, members] : image_lists) {
                const double similarity = double(64 - hash_distance(*e.image_hash, founder)) / 64.0;
                if (similarity >= image_similarity) {
                    members.append(files[i]);
                    placed = true;
                    break;
                }
            }
            if (!placed)
                image_lists.emplace_back(*e.image_hash, FileInfoList{files[i]});
        }
        if (!e.fingerprint.isEmpty()) {
            auto it = video_index.find(e.fingerprint);
            if (it == video_index.end()) {
                video_index.insert(e.fingerprint, video_lists.size());
                video_lists.append(FileInfoList{files[i]});
            } else {
                video_lists[*it].append(files[i]);
            }
        }
    }

    DuplicateGroupList built;
    auto add_group = [&](const FileInfoList &members) {
        if (members.size() < 2)
            return;
        qsizetype best = 0;
        double best_score = score_file_heuristic(*members[0]);
        for (qsizetype m = 1; m < members.size(); ++m) {
            const double score = score_file_heuristic(*members[m]);
            if (score > best_score) {
                best_score = score;
                best = m;
            }
        }
        const QString best_path = members[best]->path;
        for (const FileInfoPtr &member : members)
            member->is_best = member->path == best_path;
        built.append(members);
    };
    for (const FileInfoList &members : std::as_const(exact_lists))
        add_group(members);
    for (const auto &entry : image_lists)
        add_group(entry.second);
    for (const FileInfoList &members : std::as_const(video_lists))
        add_group(members);

    DuplicateGroupList result;
    QSet<QStringList> kept;
    for (const DuplicateGroup &group : std::as_const(built)) {
        QStringList key;
        key.reserve(group.size());
        for (const FileInfoPtr &member : group)
            key.append(member->path);
        std::sort(key.begin(), key.end());
        if (kept.contains(key))
            continue;
        kept.insert(key);
        result.append(group);
    }
    files_done.store(count);
    report();
    qCDebug(lcDuplicates) << "grouped" << count << "files into" << result.size() << "groups";
    return result;
}

DuplicateGroupList group_duplicates(const FileInfoList &files, double similarity_threshold,
                                    const DuplicateProgressCallback &progress, const std::atomic_bool *cancel)
{
    return DuplicateDetector(true, similarity_threshold, true).group_duplicates(files, progress, cancel);
}
