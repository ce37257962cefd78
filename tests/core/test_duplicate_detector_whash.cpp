// The wavelet hash against reference vectors computed independently (scripts/whash_reference.py)
// for images that Debian packages ship, and the reduced-scale decoding against full scale.
#include "core/duplicate_detector.h"
#include "core/image_hash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <bit>

namespace {

// One row of a reference file: the package that ships the image, the path that is opened as is,
// and the expected hash.
struct Vector {
    QString package;
    QString path;
    quint64 hash = 0;
};

// Looks for CORVANE_TEST_DATA_DIR/whash/<set>.tsv. A missing file gives an empty list, and so do
// blank or # lines and rows with fewer than six tab-separated columns.
QList<Vector> load_vectors(const QString &set)
{
    QList<Vector> vectors;
    QFile file(QStringLiteral(CORVANE_TEST_DATA_DIR "/whash/") + set + QStringLiteral(".tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return vectors;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        // Only columns 0, 1 and 5 are used, but a row still needs all six.
        if (cols.size() < 6)
            continue;
        bool ok = false;
        // The sixth column is read as hexadecimal. If it is not valid, ok stays false and the row
        // is dropped without a message.
        const quint64 hash = cols[5].toULongLong(&ok, 16);
        if (ok)
            vectors.append({cols[0], cols[1], hash});
    }
    return vectors;
}

struct Agreement {
    int compared = 0;
    int identical = 0;
    int max_distance = 0;
    // Counts images whose reduced-scale hash lies within one of our own full-scale hash, not the
    // reference hash.
    int reduced_within_one_bit = 0;
};

Agreement compare_set(const QList<Vector> &vectors, bool with_reduced)
{
    Agreement a;
    for (const Vector &v : vectors) {
        // Images missing on disk are not counted at all, so compared stays zero when a package is
        // not installed.
        if (!QFileInfo::exists(v.path))
            continue;
        const auto full = image_file_whash(v.path, ImageDecode::Full);
        ++a.compared;
        if (!full) {
            qWarning("cannot hash %s", qPrintable(v.path));
            // An image that is present but cannot be hashed counts as compared, never as
            // identical, and sets the largest distance to 64, which the core check of at most 8
            // rejects.
            a.max_distance = 64;
            continue;
        }
        const int d = hash_distance(*full, v.hash);
        if (d == 0)
            ++a.identical;
        else
            qInfo("distance %d: %s (ours %016llx, reference %016llx)", d, qPrintable(v.path),
                  static_cast<unsigned long long>(*full), static_cast<unsigned long long>(v.hash));
        a.max_distance = std::max(a.max_distance, d);
        if (with_reduced) {
            // A failed reduced decode is neither counted nor reported.
            const auto reduced = image_file_whash(v.path, ImageDecode::Reduced);
            if (reduced && hash_distance(*reduced, *full) <= 1)
                ++a.reduced_within_one_bit;
            else if (reduced)
                qInfo("reduced differs by %d: %s", hash_distance(*reduced, *full), qPrintable(v.path));
        }
    }
    return a;
}

} // namespace

class TestWaveletHash : public QObject {
    Q_OBJECT
private slots:
    void flat_image_hash();
    void hash_size_edge_cases_data();
    void hash_size_edge_cases();
    void core_reference_vectors();
    void optional_reference_vectors_data();
    void optional_reference_vectors();
};

// A uniform image has 64 equal coefficients: no bit is above the median.
void TestWaveletHash::flat_image_hash()
{
    // A 64 by 48 buffer with every byte set to 120.
    QByteArray pixels(64 * 48, char(120));
    const auto hash = wavelet_hash_grey(reinterpret_cast<const std::uint8_t *>(pixels.constData()), 64, 48, 64);
    QVERIFY(hash);
    QCOMPARE(*hash, quint64(0));
    // A null buffer with zero dimensions must give an empty result instead of a hash.
    QVERIFY(!wavelet_hash_grey(nullptr, 0, 0, 0));
}

void TestWaveletHash::hash_size_edge_cases_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The rows cover a size below the hash's 8, exactly 8, an odd width with few rows, and a tall
    // shape.
    QTest::newRow("tiny, upsampled to 8") << 5 << 3;
    QTest::newRow("exactly 8") << 8 << 8;
    QTest::newRow("odd and wide") << 333 << 17;
    QTest::newRow("tall") << 40 << 900;
}

// A left-dark, right-bright image sets exactly the right half of every row, whatever its size.
void TestWaveletHash::hash_size_edge_cases()
{
    QFETCH(int, width);
    QFETCH(int, height);
    // Columns with x*2 < width hold 10 to 12 and the rest hold 238 to 240, the small value
    // changing with y % 3. With a width of 5, x = 0, 1 and 2 are dark and x = 3 and 4 are bright.
    QByteArray pixels(width * height, char(0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = char(x * 2 < width ? 10 + y % 3 : 240 - y % 3);
    const auto hash = wavelet_hash_grey(reinterpret_cast<const std::uint8_t *>(pixels.constData()), width, height, width);
    QVERIFY(hash);
    // The expected value is eight 0x0f bytes, one for each hash row.
    QCOMPARE(*hash, quint64(0x0f0f0f0f0f0f0f0fULL));
}

// Images from packages the build dependencies install; at least 90 % must match bit for bit.
void TestWaveletHash::core_reference_vectors()
{
    // Both sets must list vectors: a missing TSV fails here, while missing images only cause a
    // skip below.
    QList<Vector> vectors = load_vectors(QStringLiteral("desktop-base")) + load_vectors(QStringLiteral("matplotlib"));
    QVERIFY(!vectors.isEmpty());
    const Agreement a = compare_set(vectors, true);
    if (a.compared == 0)
        QSKIP("desktop-base / python-matplotlib-data images are not installed");
    qInfo("core vectors: %d of %d identical (%.1f %%), largest distance %d; reduced decoding within one bit: %d",
          a.identical, a.compared, 100.0 * a.identical / a.compared, a.max_distance, a.reduced_within_one_bit);
    // This is identical/compared >= 0.9 in integers. With 20 compared, 18 identical gives 180 >=
    // 180 and passes, while 17 gives 170 and fails.
    QVERIFY2(a.identical * 10 >= a.compared * 9, "fewer than 90 % of the reference hashes reproduced");
    QVERIFY(a.max_distance <= 8);
}

void TestWaveletHash::optional_reference_vectors_data()
{
    QTest::addColumn<QString>("set");
    QTest::newRow("mate-backgrounds") << QStringLiteral("mate-backgrounds");
    QTest::newRow("gnome-backgrounds") << QStringLiteral("gnome-backgrounds");
    QTest::newRow("sway-backgrounds") << QStringLiteral("sway-backgrounds");
}

// Larger wallpapers and photos from packages only the benchmarks install.
void TestWaveletHash::optional_reference_vectors()
{
    QFETCH(QString, set);
    // No emptiness check here, so a missing TSV also gives zero compared and the row is skipped.
    const Agreement a = compare_set(load_vectors(set), true);
    if (a.compared == 0)
        QSKIP("image set not installed");
    qInfo("%s: %d of %d identical (%.1f %%), largest distance %d; reduced decoding within one bit: %d",
          qPrintable(set), a.identical, a.compared, 100.0 * a.identical / a.compared, a.max_distance,
          a.reduced_within_one_bit);
    // The optional sets have no bound on the largest distance, only the 90 % rule.
    QVERIFY2(a.identical * 10 >= a.compared * 9, "fewer than 90 % of the reference hashes reproduced");
}

QTEST_GUILESS_MAIN(TestWaveletHash)
#include "test_duplicate_detector_whash.moc"
