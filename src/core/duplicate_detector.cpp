#include "core/duplicate_detector.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QStringList>

#include <openssl/evp.h>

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

QString hash_file(const QString &filepath)
{
    QFile file(filepath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return {};
    QByteArray block(65536, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), block.constData(), size_t(n)) != 1)
            return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(len)).toHex());
}

std::optional<quint64> get_image_phash(const QString &)
{
    return std::nullopt; // wavelet hash lands next
}

QString get_video_fingerprint(const QString &filepath)
{
    QFile file(filepath);
    return file.exists() ? QString::number(file.size()) : QString();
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

DuplicateGroupList DuplicateDetector::group_duplicates(const FileInfoList &, const DuplicateProgressCallback &,
                                                       const std::atomic_bool *) const
{
    return {};
}

DuplicateGroupList group_duplicates(const FileInfoList &files, double similarity_threshold,
                                    const DuplicateProgressCallback &progress, const std::atomic_bool *cancel)
{
    return DuplicateDetector(true, similarity_threshold, true).group_duplicates(files, progress, cancel);
}
