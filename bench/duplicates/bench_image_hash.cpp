// Image hashing throughput on real pictures: full-resolution decoding versus the reduced-scale
// decoding the detector uses, one thread, and how many hashes the reduced path changes.
//   bench_image_hash FILE...
#include "core/duplicate_detector.h"
#include "core/image_hash.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList files = QCoreApplication::arguments().mid(1);
    if (files.isEmpty()) {
        std::fputs("usage: bench_image_hash FILE...\n", stderr);
        return 2;
    }
    auto run = [&](ImageDecode decode, std::vector<std::optional<quint64>> &out) {
        out.clear();
        QElapsedTimer timer;
        timer.start();
        for (const QString &f : files)
            out.push_back(image_file_whash(f, decode));
        return double(timer.nsecsElapsed()) / 1e9;
    };
    std::vector<std::optional<quint64>> full, reduced;
    run(ImageDecode::Reduced, reduced); // warm the page cache
    const double t_full = run(ImageDecode::Full, full);
    const double t_reduced = run(ImageDecode::Reduced, reduced);
    int hashed = 0, same = 0, within_one = 0, max_distance = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        if (!full[i] || !reduced[i])
            continue;
        ++hashed;
        const int d = hash_distance(*full[i], *reduced[i]);
        same += d == 0;
        within_one += d <= 1;
        max_distance = std::max(max_distance, d);
        if (d > 1)
            std::fprintf(stderr, "reduced differs by %d bits: %s\n", d, qPrintable(files[qsizetype(i)]));
    }
    const double n = double(files.size());
    std::printf("images: %d (%d hashed)\n", int(files.size()), hashed);
    std::printf("full-resolution decoding: %.2f s, %.1f images/s\n", t_full, n / t_full);
    std::printf("reduced-scale decoding:   %.2f s, %.1f images/s\n", t_reduced, n / t_reduced);
    std::printf("speed-up: %.2fx\n", t_full / t_reduced);
    std::printf("reduced vs full: %d identical, %d within one bit (%.1f %%), %d changed (%.1f %%), largest distance %d\n",
                same, within_one, hashed ? 100.0 * within_one / hashed : 0.0, hashed - within_one,
                hashed ? 100.0 * (hashed - within_one) / hashed : 0.0, max_distance);
    return 0;
}
