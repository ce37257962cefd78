// Grouping rules of the duplicate detector, checked on real files in a temporary folder.
#include "core/duplicate_detector.h"
#include "core/image_hash.h"

#include "support/temp_tree.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <libheif/heif.h>
#include <unistd.h>

namespace {

// ---- fixtures -------------------------------------------------------------------------

// An 8-bit grey picture; written as a 24-bit BMP or an uncompressed TIFF with an orientation tag.
struct Grey {
    // px holds one byte per pixel, row after row with no padding, so pixel (x, y) sits at y * w +
    // x.
    int w = 0, h = 0;
    QByteArray px;
    Grey(int width, int height, char fill = 0) : w(width), h(height), px(width * height, fill) {}
    uchar at(int x, int y) const { return uchar(px[y * w + x]); }
    void set(int x, int y, int v) { px[y * w + x] = char(v); }
};

// 64 x 64 picture of 8 x 8 blocks; `high` lists the blocks (row-major) that are bright. Its hash
// has exactly the bits of `high` set.
Grey block_picture(const QList<int> &high, int side = 64)
{
    Grey g(side, side);
    // Each of the 8 x 8 blocks is side / 8 pixels wide; at side 128 the same layout is drawn twice
    // as large and hashes the same as the 64-pixel version.
    const int cell = side / 8;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            g.set(x, y, high.contains((y / cell) * 8 + x / cell) ? 200 : 50);
    return g;
}

quint64 bits_of(const QList<int> &high)
{
    quint64 v = 0;
    // Block b maps to bit 63 - b, so block 0 is the most significant bit; {0, 63} gives
    // 0x8000000000000001.
    for (int b : high)
        v |= quint64(1) << (63 - b);
    return v;
}

// Builds a 24-bit BMP with a 14-byte file header and a 40-byte info header, so the pixels start at
// byte 54. Each grey value is written into all three colour bytes.
QByteArray bmp(const Grey &g)
{
    // Rows are padded to a multiple of four bytes: a width of 10 gives 30 bytes, rounded up to 32.
    const int row = (g.w * 3 + 3) & ~3;
    const quint32 data_size = quint32(row * g.h);
    QByteArray out;
    // Little-endian writers for 16-bit and 32-bit fields.
    auto u16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); };
    out.append("BM");
    u32(54 + data_size); u32(0); u32(54);
    u32(40); u32(quint32(g.w)); u32(quint32(g.h)); u16(1); u16(24); u32(0); u32(data_size);
    u32(2835); u32(2835); u32(0); u32(0);
    // Rows are written bottom row first, matching the positive height stored in the header.
    for (int y = g.h - 1; y >= 0; --y) {
        for (int x = 0; x < g.w; ++x)
            for (int c = 0; c < 3; ++c)
                out.append(char(g.at(x, y)));
        out.append(QByteArray(row - g.w * 3, '\0'));
    }
    return out;
}

// Builds a little-endian TIFF: an 8-byte header, the raw 8-bit pixels from byte 8, then a single
// directory that ends with a zero next-directory offset.
QByteArray tiff(const Grey &g, int orientation)
{
    QByteArray out("II*\0", 4);
    auto u16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); };
    const quint32 pixels_at = 8;
    // The directory offset points just past the pixels, at 8 + w * h.
    u32(pixels_at + quint32(g.px.size()));
    out.append(g.px);
    struct Tag { quint16 id, type; quint32 value; };
    // Every entry has a count of 1. The orientation entry carries the caller's value, and the
    // entry holding pixels_at points at the pixel data.
    const Tag tags[] = {{256, 4, quint32(g.w)}, {257, 4, quint32(g.h)}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                        {273, 4, pixels_at}, {274, 3, quint32(orientation)}, {277, 3, 1}, {278, 4, quint32(g.h)},
                        {279, 4, quint32(g.px.size())}};
    u16(quint16(std::size(tags)));
    for (const Tag &t : tags) {
        u16(t.id); u16(t.type); u32(1);
        // Type 3 values are 16 bits, padded to fill the 4-byte value field; other values fill the
        // field completely.
        if (t.type == 3) { u16(quint16(t.value)); u16(0); } else { u32(t.value); }
    }
    u32(0);
    return out;
}

Grey rotated_ccw(const Grey &g)
{
    // The result is h wide and w tall, and pixel (x, y) moves to (y, w - 1 - x). The top-right
    // corner becomes the top-left, which is a quarter turn counter-clockwise.
    Grey r(g.h, g.w);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            r.set(y, g.w - 1 - x, g.at(x, y));
    return r;
}

Grey mirrored(const Grey &g)
{
    // Left-right mirror: column x moves to column w - 1 - x.
    Grey m(g.w, g.h);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            m.set(g.w - 1 - x, y, g.at(x, y));
    return m;
}

// A smooth asymmetric picture (a diagonal gradient with a bright corner patch).
Grey photo_like(int w, int h)
{
    Grey g(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Values run from 0 to at most 159 + 59 = 218, so the patch's 250 stays the brightest.
            // Because the patch sits only at the left, the mirror image differs.
            int v = (x * 160) / w + (y * 60) / h;
            if (x < w / 3 && y < h / 4)
                v = 250;
            g.set(x, y, v);
        }
    return g;
}

// Nearest-neighbour rescale: the same picture at another size.
Grey rescaled(const Grey &g, int w, int h)
{
    Grey r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.set(x, y, g.at(x * g.w / w, y * g.h / h));
    return r;
}

// An uncompressed AVI (24-bit DIB frames) of `frames` frames at `fps`; frame 0 is `first`,
// the others are `rest`. Enough for the FFmpeg back-end of the video capture to read.
QByteArray avi(const Grey &first, const Grey &rest, int frames, int fps)
{
    const int w = first.w, h = first.h;
    // Frames are padded like BMP rows. frame_size is the same for every frame, so two clips with
    // equal dimensions, frame count and rate have the same length in bytes.
    const int row = (w * 3 + 3) & ~3;
    const quint32 frame_size = quint32(row * h);
    QByteArray out;
    auto u16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); };
    // Writes a 32-bit little-endian value at an earlier offset; it fills in chunk sizes once their
    // contents are known.
    auto patch = [&](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = char((v >> (8 * i)) & 0xff);
    };
    out.append("RIFF"); u32(0); out.append("AVI ");
    // hdrl, strl and movi store the offset of each list's size field. The size counts every byte
    // after that field, hence out.size() - at - 4.
    out.append("LIST"); const qsizetype hdrl = out.size(); u32(0); out.append("hdrl");
    out.append("avih"); u32(56);
    // The first field is microseconds per frame, 100000 at 10 fps; frames written here and in the
    // stream header give the clip its length.
    u32(quint32(1000000 / fps)); u32(frame_size * quint32(fps)); u32(0); u32(0x10); u32(quint32(frames)); u32(0); u32(1);
    u32(frame_size); u32(quint32(w)); u32(quint32(h)); u32(0); u32(0); u32(0); u32(0);
    out.append("LIST"); const qsizetype strl = out.size(); u32(0); out.append("strl");
    out.append("strh"); u32(56);
    // A scale of 1 and a rate of fps in the stream header make each frame last 1 / fps seconds.
    out.append("vids"); out.append("DIB "); u32(0); u16(0); u16(0); u32(0); u32(1); u32(quint32(fps)); u32(0);
    u32(quint32(frames)); u32(frame_size); u32(0xffffffff); u32(0); u16(0); u16(0); u16(quint16(w)); u16(quint16(h));
    out.append("strf"); u32(40);
    u32(40); u32(quint32(w)); u32(quint32(h)); u16(1); u16(24); u32(0); u32(frame_size); u32(0); u32(0); u32(0); u32(0);
    patch(strl, quint32(out.size() - strl - 4));
    patch(hdrl, quint32(out.size() - hdrl - 4));
    out.append("LIST"); const qsizetype movi = out.size(); u32(0); out.append("movi");
    QList<quint32> offsets;
    for (int f = 0; f < frames; ++f) {
        // Only frame 0 shows first; the fingerprint test relies on later frames not affecting the
        // result.
        const Grey &g = f == 0 ? first : rest;
        // Offsets count from the 'movi' tag, four bytes after the saved size field, and are stored
        // later in the idx1 entries.
        offsets.append(quint32(out.size() - movi - 4));
        out.append("00db"); u32(frame_size);
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    out.append(char(g.at(x, y)));
            out.append(QByteArray(row - w * 3, '\0'));
        }
    }
    patch(movi, quint32(out.size() - movi - 4));
    // One 16-byte index entry per frame: chunk id, flags, offset and size.
    out.append("idx1"); u32(quint32(16 * frames));
    for (quint32 off : std::as_const(offsets)) {
        out.append("00db"); u32(0x10); u32(off); u32(frame_size);
    }
    // Last comes the RIFF size, which counts everything after its 8-byte header.
    patch(4, quint32(out.size() - 8));
    return out;
}

// Encodes the picture as a HEIC file (HEVC through libheif); false when no encoder is available.
bool write_heic(const QString &path, const Grey &g)
{
    // The unique_ptr frees the context on every return path; the encoder and the image are
    // released by hand further down.
    std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), &heif_context_free);
    heif_encoder *encoder = nullptr;
    // Without an HEVC encoder the caller skips the test instead of failing it.
    if (heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &encoder).code != heif_error_Ok)
        return false;
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image *image = nullptr;
    heif_image_create(g.w, g.h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, g.w, g.h, 8);
    int stride = 0;
    // The plane's stride may be larger than 3 * width, so rows are addressed through it; each grey
    // value fills all three channels.
    std::uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            for (int c = 0; c < 3; ++c)
                plane[y * stride + x * 3 + c] = g.at(x, y);
    // The encoder and the image are released whether or not encoding worked, and the file is
    // written only after a successful encode.
    const bool encoded = heif_context_encode_image(ctx.get(), image, encoder, nullptr, nullptr).code == heif_error_Ok;
    heif_encoder_release(encoder);
    heif_image_release(image);
    return encoded && heif_context_write_to_file(ctx.get(), QFile::encodeName(path).constData()).code == heif_error_Ok;
}

// A bare scan record: the file name is the part after the last '/'. The size is read from disk
// when the record is made, so deleting the file later leaves the old size in place.
FileInfoPtr record(const QString &path, const QString &type = QStringLiteral("unknown"))
{
    auto f = std::make_shared<FileInfo>();
    f->path = path;
    f->filename = path.section(QLatin1Char('/'), -1);
    f->size_bytes = QFileInfo(path).size();
    f->type = type;
    return f;
}

// A record typed as image, with a pixel size that is taken as given rather than read from the
// file; scoring uses these numbers.
FileInfoPtr image(const QString &path, int w, int h)
{
    FileInfoPtr f = record(path, QStringLiteral("image"));
    f->width = w;
    f->height = h;
    return f;
}

std::optional<quint64> wavelet_hash_of(const Grey &g)
{
    // The row stride equals the width because px has no padding.
    return wavelet_hash_grey(reinterpret_cast<const std::uint8_t *>(g.px.constData()), g.w, g.h, g.w);
}

// Groups as lists of file names, and the names flagged best.
QStringList names(const DuplicateGroupList &groups)
{
    QStringList out;
    for (const DuplicateGroup &g : groups) {
        QStringList members;
        // A '*' marks members whose is_best is true; an unset flag counts as not best.
        for (const FileInfoPtr &f : g)
            members.append(f->filename + (f->is_best.value_or(false) ? QStringLiteral("*") : QString()));
        out.append(members.join(QLatin1Char(',')));
    }
    return out;
}

// ---- the one-file-at-a-time algorithm, written out plainly for comparison ------------------

DuplicateGroupList reference_grouping(const FileInfoList &files, double similarity)
{
    // The straightforward grouping that the fast pipeline is checked against. Every file is hashed
    // whole; exact groups are keyed by content digest, and image groups by the hash of the file
    // that founded them. Both kinds are kept in order of first appearance.
    QList<QPair<QString, FileInfoList>> exact;
    QList<QPair<quint64, FileInfoList>> images;
    for (const FileInfoPtr &f : files) {
        const QString digest = hash_file(f->path);
        // An empty digest, which hash_file returns for missing or unreadable paths and for
        // folders, keeps the file out of exact grouping.
        if (!digest.isEmpty()) {
            auto it = std::find_if(exact.begin(), exact.end(), [&](const auto &e) { return e.first == digest; });
            if (it == exact.end())
                exact.append({digest, {f}});
            else
                it->second.append(f);
        }
        // A similarity of 0 turns image grouping off.
        if (similarity > 0 && f->type == QLatin1String("image")) {
            if (const auto h = get_image_phash(f->path)) {
                auto it = std::find_if(images.begin(), images.end(), [&](const auto &e) {
                    // A picture joins the first group whose founder is close enough; it is never
                    // compared with the other members. At 0.95, 3 differing bits give 61 / 64 =
                    // 0.953 and the picture joins, while 4 give 0.9375 and it does not.
                    return (64 - hash_distance(*h, e.first)) / 64.0 >= similarity;
                });
                if (it == images.end())
                    images.append({*h, {f}});
                else
                    it->second.append(f);
            }
        }
    }
    DuplicateGroupList built;
    auto add = [&](const FileInfoList &list) {
        // Groups with one member are dropped, though their founder's hash has already taken part
        // in the matching above.
        if (list.size() < 2)
            return;
        FileInfoPtr best = list.first();
        // The comparison is strictly greater, so on equal scores the first member stays best.
        for (const FileInfoPtr &f : list)
            if (score_file_heuristic(*f) > score_file_heuristic(*best))
                best = f;
        // Every member's flag is overwritten, so a file that is in an exact group and a later
        // image group ends with the image group's verdict, even when that image group is dropped
        // below as a repeat.
        for (const FileInfoPtr &f : list)
            f->is_best = f->path == best->path;
        built.append(list);
    };
    // Exact groups are added before image groups, so when both hold the same files the exact group
    // is the one kept.
    for (const auto &e : exact)
        add(e.second);
    for (const auto &e : images)
        add(e.second);
    DuplicateGroupList result;
    QList<QStringList> keys;
    for (const DuplicateGroup &g : built) {
        QStringList key;
        for (const FileInfoPtr &f : g)
            key.append(f->path);
        // Membership is compared as a sorted path list, so the order of members inside a group
        // does not matter.
        key.sort();
        if (!keys.contains(key)) {
            keys.append(key);
            result.append(g);
        }
    }
    return result;
}

} // namespace

// Each slot builds its files in a TempTree or reads fixed test images, then checks
// DuplicateDetector's groups through names(), which marks the best copy with a '*'.
class TestDuplicateDetector : public QObject {
    Q_OBJECT
private slots:
    void score_data();
    void score();
    void content_hash();
    void similarity_threshold_in_bits_data();
    void similarity_threshold_in_bits();

    void exact_groups();
    void exact_and_image_groups_dedupe();
    void resized_copy_keeps_both_groups_and_last_flags();
    void image_founder_only_data();
    void image_founder_only();
    void similarity_one_and_zero();
    void best_copy_choice();
    void orientation_and_mirror();
    void heic_photos_take_part();
    void links_and_same_inode_never_grouped();
    void unreadable_videos_not_grouped();
    void video_fingerprint_data();
    void video_fingerprint();
    void video_groups();
    void progress_and_cancel();
    void fast_pipeline_matches_plain_algorithm();
};

// The expected scores fit this formula: pixels / 10, plus 10 per MiB, plus 1000 when no folder
// rule applies, or minus 1,000,000 for Downloads in any letter case, Temp (even inside Templates),
// AppData and $Recycle.Bin. The photo folder gives 12,000,000 / 10 + 50 + 1000 = 1,201,050.
// Downloads gives 1,200,000 + 50 - 1,000,000 = 200,050.
void TestDuplicateDetector::score_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<double>("expected");
    const qint64 mib5 = 5 * 1048576;
    QTest::newRow("photo folder") << "C:\\Photos\\a.jpg" << 4000 << 3000 << mib5 << 1201050.0;
    QTest::newRow("downloads, any case") << "C:\\Users\\me\\DownLoads\\a.jpg" << 4000 << 3000 << mib5 << 200050.0;
    QTest::newRow("temp inside Templates") << "/home/me/Templates/a.jpg" << 0 << 0 << qint64(1048576) << -999990.0;
    QTest::newRow("appdata") << "/x/AppData/y" << 0 << 0 << qint64(0) << -1000000.0;
    QTest::newRow("recycle") << "/x/$Recycle.Bin/y" << 0 << 0 << qint64(0) << -1000000.0;
    QTest::newRow("no pixel size") << "/x/doc.pdf" << 0 << 0 << qint64(524288) << 1005.0;
}

void TestDuplicateDetector::score()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(qint64, size);
    QFETCH(double, expected);
    FileInfo f;
    f.path = path;
    f.size_bytes = size;
    // A width of 0 means the row has no pixel size, so width and height stay unset.
    if (width) {
        f.width = width;
        f.height = height;
    }
    QCOMPARE(score_file_heuristic(f), expected);
}

void TestDuplicateDetector::content_hash()
{
    TempTree tree;
    // The expected strings are fixed hex digests, one for the three-byte file and one for an empty
    // file.
    QCOMPARE(hash_file(tree.write(QStringLiteral("abc"), "abc")),
             QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    QCOMPARE(hash_file(tree.write(QStringLiteral("empty"))),
             QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    QByteArray big(200000, 'x');
    big[150000] = 'y'; // spans several 64 KiB blocks
    // The changed byte at 150000 lies in the third 64 KiB block, and the result must equal
    // QCryptographicHash's SHA-256 in lowercase hex.
    QCOMPARE(hash_file(tree.write(QStringLiteral("big"), big)),
             QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex()));
    // A missing path and a folder both give an empty string instead of a digest.
    QCOMPARE(hash_file(tree.path(QStringLiteral("missing"))), QString());
    QCOMPARE(hash_file(tree.mkdir(QStringLiteral("folder"))), QString());
}

void TestDuplicateDetector::similarity_threshold_in_bits_data()
{
    QTest::addColumn<double>("similarity");
    QTest::addColumn<int>("bits");
    QTest::newRow("95") << 0.95 << 3;
    QTest::newRow("90") << 0.90 << 6;
    QTest::newRow("85") << 0.85 << 9;
    QTest::newRow("80") << 0.80 << 12;
    QTest::newRow("75") << 0.75 << 16;
    QTest::newRow("70") << 0.70 << 19;
    QTest::newRow("99") << 0.99 << 0;
    QTest::newRow("100") << 1.0 << 0;
}

void TestDuplicateDetector::similarity_threshold_in_bits()
{
    QFETCH(double, similarity);
    QFETCH(int, bits);
    QCOMPARE(max_distance_for_similarity(similarity), bits);
}

void TestDuplicateDetector::exact_groups()
{
    TempTree tree;
    QVERIFY(DuplicateDetector().group_duplicates({}).isEmpty());
    // A list holding only a null record gives no groups.
    QVERIFY(DuplicateDetector().group_duplicates({nullptr}).isEmpty());
    const FileInfoList files = {
        record(tree.write(QStringLiteral("a.jpg"), "same bytes")),
        record(tree.write(QStringLiteral("z/empty1.txt"))),
        record(tree.write(QStringLiteral("other"), "other byte")), // same size, other content
        record(tree.write(QStringLiteral("b/a.jpg.bak"), "same bytes")),
        record(tree.write(QStringLiteral("empty2"))),
        record(tree.write(QStringLiteral("empty3.md"))),
    };
    const DuplicateGroupList groups = DuplicateDetector().group_duplicates(files);
    // Groups come in the order of their first member and members in input order; with equal
    // scores, the first listed file is best.
    QCOMPARE(names(groups), (QStringList{QStringLiteral("a.jpg*,a.jpg.bak"), QStringLiteral("empty1.txt*,empty2,empty3.md")}));
    QVERIFY(groups[0][0] == files[0]); // the scan's own records, not copies
    // A file outside every group keeps is_best unset rather than set to false.
    QVERIFY(!files[2]->is_best.has_value());
}

void TestDuplicateDetector::exact_and_image_groups_dedupe()
{
    TempTree tree;
    const QByteArray pic = bmp(photo_like(120, 90));
    const FileInfoList files = {image(tree.write(QStringLiteral("p1.bmp"), pic), 120, 90),
                                image(tree.write(QStringLiteral("p2.bmp"), pic), 120, 90)};
    // The two identical pictures form both an exact group and an image group with the same
    // members, and only one of them is reported.
    QCOMPARE(names(DuplicateDetector().group_duplicates(files)), QStringList{QStringLiteral("p1.bmp*,p2.bmp")});
}

void TestDuplicateDetector::resized_copy_keeps_both_groups_and_last_flags()
{
    TempTree tree;
    const Grey pic = photo_like(160, 120);
    const QByteArray small = bmp(pic);
    const FileInfoList files = {
        image(tree.write(QStringLiteral("a.bmp"), small), 160, 120),
        image(tree.write(QStringLiteral("b.bmp"), small), 160, 120),
        image(tree.write(QStringLiteral("big.bmp"), bmp(rescaled(pic, 320, 240))), 320, 240),
    };
    // The doubled copy has the same perceptual hash as the original, so all three files fall into
    // one image group.
    QCOMPARE(*get_image_phash(files[0]->path), *get_image_phash(files[2]->path));
    // big.bmp wins the image group on pixel count: 320 x 240 = 76,800 against 19,200.
    const DuplicateGroupList groups = DuplicateDetector().group_duplicates(files);
    // The exact group's marks are overwritten by the image group: neither copy stays flagged.
    QCOMPARE(names(groups), (QStringList{QStringLiteral("a.bmp,b.bmp"), QStringLiteral("a.bmp,b.bmp,big.bmp*")}));
}

// The same three pictures in two orders. Whichever comes first founds the group, and the third
// picture is left alone and dropped.
void TestDuplicateDetector::image_founder_only_data()
{
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("A B C") << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}
                           << QStringList{QStringLiteral("A.bmp*,B.bmp")};
    QTest::newRow("C B A") << QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}
                           << QStringList{QStringLiteral("C.bmp*,B.bmp")};
}

// B is 2 bits from A and from C; A and C are 4 bits apart, beyond 95 % (3 bits). Members are
// compared with the founder of a group only.
void TestDuplicateDetector::image_founder_only()
{
    QFETCH(QStringList, order);
    QFETCH(QStringList, expected);
    // a sets the 32 even blocks 0, 2, ..., 62. b swaps block 0 for 1, which is 2 bits from a. c
    // then swaps 2 for 3, which is 2 bits from b and 4 from a.
    QList<int> a;
    for (int i = 0; i < 32; ++i)
        a.append(i * 2);
    QList<int> b = a;
    b.removeOne(0);
    b.append(1);
    QList<int> c = b;
    c.removeOne(2);
    c.append(3);
    const QHash<QString, QList<int>> blocks = {{QStringLiteral("A"), a}, {QStringLiteral("B"), b}, {QStringLiteral("C"), c}};
    TempTree tree;
    FileInfoList files;
    for (const QString &name : order) {
        const QString path = tree.write(name + QStringLiteral(".bmp"), bmp(block_picture(blocks[name])));
        // Confirms that each drawn picture hashes to exactly its block bits before the grouping
        // relies on them.
        QCOMPARE(get_image_phash(path), std::optional<quint64>(bits_of(blocks[name])));
        files.append(image(path, 64, 64));
    }
    // At 0.95, at most 3 bits may differ. All files are 64 x 64 with equal byte size, so the
    // founder, met first, is best.
    QCOMPARE(names(DuplicateDetector(true, 0.95).group_duplicates(files)), expected);
}

void TestDuplicateDetector::similarity_one_and_zero()
{
    // a lights blocks 0 to 31. b trades block 0 for block 40, which is 2 bits away and 62 / 64 =
    // 0.97 similar.
    QList<int> a;
    for (int i = 0; i < 32; ++i)
        a.append(i);
    QList<int> b = a;
    b.removeOne(0);
    b.append(40);
    TempTree tree;
    // a2 is a drawn at 128 pixels: the same hash, with four times the pixels.
    const FileInfoList files = {image(tree.write(QStringLiteral("a.bmp"), bmp(block_picture(a))), 64, 64),
                                image(tree.write(QStringLiteral("b.bmp"), bmp(block_picture(b))), 64, 64),
                                image(tree.write(QStringLiteral("a2.bmp"), bmp(block_picture(a, 128))), 128, 128)};
    // At 1.0 only identical hashes match, so b stays out; a2 is best on pixel count.
    QCOMPARE(names(DuplicateDetector(true, 1.0).group_duplicates(files)), QStringList{QStringLiteral("a.bmp,a2.bmp*")});
    QCOMPARE(names(DuplicateDetector(true, 0.95).group_duplicates(files)), QStringList{QStringLiteral("a.bmp,b.bmp,a2.bmp*")});
    // A similarity of 0 turns image grouping off, and the three files differ in bytes, so nothing
    // groups.
    QVERIFY(DuplicateDetector(true, 0.0).group_duplicates(files).isEmpty());
}

void TestDuplicateDetector::best_copy_choice()
{
    TempTree tree;
    const QByteArray pic = bmp(photo_like(64, 48));
    // Equal scores: the first met wins. A temporary folder loses to any other.
    FileInfoList files = {record(tree.write(QStringLiteral("x/1.bin"), "data")),
                          record(tree.write(QStringLiteral("y/2.bin"), "data")),
                          record(tree.write(QStringLiteral("Temp/3.bin"), "more")),
                          record(tree.write(QStringLiteral("keep/4.bin"), "more"))};
    // x/1.bin and y/2.bin tie, so the first is best. Temp/3.bin takes the folder penalty, so
    // keep/4.bin wins.
    QCOMPARE(names(DuplicateDetector().group_duplicates(files)),
             (QStringList{QStringLiteral("1.bin*,2.bin"), QStringLiteral("3.bin,4.bin*")}));
    // ...unless its picture is larger by more than about ten million pixels.
    FileInfoPtr in_downloads = record(tree.write(QStringLiteral("Downloads/big.bmp"), pic));
    FileInfoPtr elsewhere = record(tree.write(QStringLiteral("pics/small.bmp"), pic));
    // 5000 x 2100 = 10,500,000 pixels give 1,050,000, which outweighs the 1,000,000 Downloads
    // penalty against 10 + 1000 for the 10 x 10 copy. With 1900 rows the big picture gets 950,000
    // - 1,000,000 and the small copy wins.
    in_downloads->width = 5000;
    in_downloads->height = 2100;
    elsewhere->width = 10;
    elsewhere->height = 10;
    QCOMPARE(names(DuplicateDetector().group_duplicates({elsewhere, in_downloads})), QStringList{QStringLiteral("small.bmp,big.bmp*")});
    in_downloads->height = 1900;
    QCOMPARE(names(DuplicateDetector().group_duplicates({elsewhere, in_downloads})), QStringList{QStringLiteral("small.bmp*,big.bmp")});
}

// A photo turned by its orientation tag and the same photo with turned pixels look alike to the
// user and must match; a mirrored picture must not. (Small JPEGs made for this test.)
void TestDuplicateDetector::orientation_and_mirror()
{
    // CORVANE_TEST_DATA_DIR is a preprocessor string joined with the sub-folder.
    const QString dir = QStringLiteral(CORVANE_TEST_DATA_DIR "/orientation/");
    const QString plain = dir + QStringLiteral("upright.jpg");
    const QString tagged = dir + QStringLiteral("rotated_tag6.jpg");
    const QString flipped = dir + QStringLiteral("mirrored.jpg");
    const auto h_plain = get_image_phash(plain);
    const auto h_tagged = get_image_phash(tagged);
    const auto h_flipped = get_image_phash(flipped);
    QVERIFY(h_plain && h_tagged && h_flipped);
    // The tagged file must land within 1 bit of the upright one, while the mirror must lie beyond
    // the 3 bits that 95 % allows.
    QVERIFY2(hash_distance(*h_tagged, *h_plain) <= 1, "the orientation tag was not applied");
    QVERIFY(hash_distance(*h_flipped, *h_plain) > 3);
    const FileInfoList files = {image(plain, 120, 80), image(tagged, 80, 120), image(flipped, 120, 80)};
    // Only the upright file and the tag-rotated file group; the mirror stays out.
    QCOMPARE(names(DuplicateDetector().group_duplicates(files)), QStringList{QStringLiteral("upright.jpg*,rotated_tag6.jpg")});

    // A TIFF's orientation is applied once, not twice.
    TempTree tree;
    const Grey upright = photo_like(96, 64);
    // The second TIFF holds the pixels turned counter-clockwise and tag 6. Applying the tag once
    // turns them back upright and gives the same hash; applying it twice or not at all would give
    // a different one.
    const auto h_tiff = get_image_phash(tree.write(QStringLiteral("upright.tif"), tiff(upright, 1)));
    QVERIFY(h_tiff);
    QCOMPARE(get_image_phash(tree.write(QStringLiteral("tagged.tif"), tiff(rotated_ccw(upright), 6))), h_tiff);
}

// Phone photos in HEIC are decoded through libheif and meet their JPEG or BMP copies.
void TestDuplicateDetector::heic_photos_take_part()
{
    TempTree tree;
    const Grey pic = photo_like(160, 120);
    const QString heic = tree.path(QStringLiteral("IMG_0001.HEIC"));
    if (!write_heic(heic, pic))
        QSKIP("no HEVC encoder in libheif");
    const auto h_heic = get_image_phash(heic);
    QVERIFY(h_heic);
    // HEVC at quality 95 is lossy, so the decoded hash may drift up to 3 bits from the hash of the
    // raw grey pixels.
    QVERIFY(hash_distance(*h_heic, *wavelet_hash_of(pic)) <= 3);
    const FileInfoList files = {image(heic, 160, 120), image(tree.write(QStringLiteral("copy.bmp"), bmp(pic)), 160, 120)};
    // Both files are 160 x 120, so pixel counts tie and the byte-size term favours the larger,
    // uncompressed BMP.
    QCOMPARE(names(DuplicateDetector().group_duplicates(files)), QStringList{QStringLiteral("IMG_0001.HEIC,copy.bmp*")});
}

void TestDuplicateDetector::links_and_same_inode_never_grouped()
{
    TempTree tree;
    const QString target = tree.write(QStringLiteral("a/photo.bin"), "the only copy");
    const QString link = tree.path(QStringLiteral("b/link.bin"));
    tree.mkdir(QStringLiteral("b"));
    // A symbolic link to target.
    QVERIFY(QFile::link(target, link));
    const QString hard = tree.path(QStringLiteral("c/hard.bin"));
    tree.mkdir(QStringLiteral("c"));
    // A hard link, giving a second path to the same inode; ::link returns 0 on success.
    QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(hard).constData()), 0);

    // A symlink, the target, a hard link to it and the target listed again all hold one file's
    // bytes. None of them may be reported as copies, and none may get a flag.
    FileInfoList files = {record(link), record(target), record(hard), record(target)};
    QVERIFY(DuplicateDetector().group_duplicates(files).isEmpty());
    for (const FileInfoPtr &f : files)
        QVERIFY(!f->is_best.has_value());

    // A true copy still groups with the first path of the file.
    files.append(record(tree.write(QStringLiteral("d/copy.bin"), "the only copy")));
    // link.bin is left out as a link, and hard.bin as a second path to target's inode that is
    // listed after target, so target pairs with the real copy.
    QCOMPARE(names(DuplicateDetector().group_duplicates(files)), QStringList{QStringLiteral("photo.bin*,copy.bin")});
}

// Two videos that cannot be opened would share "{size}_0_": they take no part in the video test.
void TestDuplicateDetector::unreadable_videos_not_grouped()
{
    TempTree tree;
    const QString a = tree.write(QStringLiteral("a.mp4"), QByteArray(4096, 'a'));
    const QString b = tree.write(QStringLiteral("b.mp4"), QByteArray(4096, 'b'));
    // An unreadable video still gets a fingerprint made of its size, a duration of 0 and no hash;
    // a missing file gets an empty string.
    QCOMPARE(get_video_fingerprint(a), QStringLiteral("4096_0_"));
    QCOMPARE(get_video_fingerprint(tree.path(QStringLiteral("gone.mp4"))), QString());
    const FileInfoList files = {record(a, QStringLiteral("video")), record(b, QStringLiteral("video"))};
    // The two files differ in bytes, and their shared fingerprint is not used, so no group forms.
    QVERIFY(DuplicateDetector().group_duplicates(files).isEmpty());
    // Identical bytes still meet in the exact test.
    const FileInfoList copies = {record(a, QStringLiteral("video")),
                                 record(tree.write(QStringLiteral("c.mp4"), QByteArray(4096, 'a')), QStringLiteral("video"))};
    QCOMPARE(names(DuplicateDetector().group_duplicates(copies)), QStringList{QStringLiteral("a.mp4*,c.mp4")});
}

void TestDuplicateDetector::video_fingerprint_data()
{
    // The duration is frames / fps seconds. The rows expect 2.5 to give 2 and 3.5 to give 4, so
    // halves go to the even number.
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("duration");
    QTest::newRow("2.5 s rounds to 2") << 25 << 10 << 2;
    QTest::newRow("3.5 s rounds to 4") << 35 << 10 << 4;
    QTest::newRow("1.2 s rounds to 1") << 12 << 10 << 1;
}

void TestDuplicateDetector::video_fingerprint()
{
    QFETCH(int, frames);
    QFETCH(int, fps);
    QFETCH(int, duration);
    TempTree tree;
    const Grey first = photo_like(64, 48);
    // Frames after the first are mirrored, so a hash taken from any later frame would not match
    // first.
    const QString path = tree.write(QStringLiteral("clip.avi"), avi(first, mirrored(first), frames, fps));
    const QString fp = get_video_fingerprint(path);
    const QStringList parts = fp.split(QLatin1Char('_'));
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts[0], QString::number(QFileInfo(path).size()));
    QCOMPARE(parts[1], QString::number(duration));
    // The third part is the first frame's wavelet hash as 16 lowercase hex digits, padded with
    // zeros.
    QCOMPARE(parts[2], QStringLiteral("%1").arg(*wavelet_hash_of(first), 16, 16, QLatin1Char('0')));
}

// Identical bytes: the video group repeats the exact group and is dropped. Another encoding
// of the same size, duration and first frame forms a video group; another first frame does not.
void TestDuplicateDetector::video_groups()
{
    TempTree tree;
    const Grey first = photo_like(64, 48);
    // Rescaling to the same size copies first exactly, so every frame of clip equals first, while
    // the later frames of other_encoding are mirrored. Both files have the same length in bytes.
    const QByteArray clip = avi(first, rescaled(first, 64, 48), 20, 10);
    const QByteArray other_encoding = avi(first, mirrored(first), 20, 10);
    QCOMPARE(clip.size(), other_encoding.size());
    QVERIFY(clip != other_encoding);
    const FileInfoList copies = {record(tree.write(QStringLiteral("a.avi"), clip), QStringLiteral("video")),
                                 record(tree.write(QStringLiteral("b.avi"), clip), QStringLiteral("video"))};
    // Only the exact group is reported; the identical video group is dropped.
    QCOMPARE(names(DuplicateDetector().group_duplicates(copies)), QStringList{QStringLiteral("a.avi*,b.avi")});

    const FileInfoList encodings = {
        record(tree.write(QStringLiteral("c.avi"), clip), QStringLiteral("video")),
        record(tree.write(QStringLiteral("d.avi"), other_encoding), QStringLiteral("video")),
        record(tree.write(QStringLiteral("e.avi"), avi(mirrored(first), first, 20, 10)), QStringLiteral("video")),
    };
    // e.avi starts with the mirrored picture, so its fingerprint differs and it stays out.
    QCOMPARE(names(DuplicateDetector().group_duplicates(encodings)), QStringList{QStringLiteral("c.avi*,d.avi")});
    // With the third constructor argument false, c and d, which differ in bytes, form no group.
    QVERIFY(DuplicateDetector(true, 0.95, false).group_duplicates(encodings).isEmpty());
}

void TestDuplicateDetector::progress_and_cancel()
{
    TempTree tree;
    FileInfoList files;
    // Sizes of 100000 + i % 4 and fills of 'a' + i % 4 make four classes of ten identical files,
    // hence four groups.
    for (int i = 0; i < 40; ++i)
        files.append(record(tree.write(QStringLiteral("f%1").arg(i), QByteArray(100000 + (i % 4), char('a' + i % 4)))));
    QList<DuplicateProgress> reports;
    const DuplicateGroupList groups = DuplicateDetector().group_duplicates(
        files, [&](const DuplicateProgress &p) { reports.append(p); });
    QCOMPARE(groups.size(), 4);
    QVERIFY(!reports.isEmpty());
    qint64 total_bytes = 0;
    for (const FileInfoPtr &f : files)
        total_bytes += f->size_bytes;
    // The last report covers every file and every byte.
    QCOMPARE(reports.last().files_done, qint64(40));
    QCOMPARE(reports.last().files_total, qint64(40));
    QCOMPARE(reports.last().bytes_done, total_bytes);
    QCOMPARE(reports.last().bytes_total, total_bytes);
    // In every report, files_done never decreases and bytes_done never exceeds bytes_total.
    for (qsizetype i = 1; i < reports.size(); ++i) {
        QVERIFY(reports[i].files_done >= reports[i - 1].files_done);
        QVERIFY(reports[i].bytes_done <= reports[i].bytes_total);
    }

    // Flags from the first run are cleared so the next check can see whether the cancelled run set
    // any.
    for (const FileInfoPtr &f : files)
        f->is_best.reset();
    // Cancelled before it starts: no groups, and no flag written.
    std::atomic_bool cancel{true};
    QVERIFY(DuplicateDetector().group_duplicates(files, {}, &cancel).isEmpty());
    for (const FileInfoPtr &f : files)
        QVERIFY(!f->is_best.has_value());
}

// Many same-size files, byte-identical pairs, files alike at head and tail but not in the
// middle, same head with another tail, unreadable and vanished files, and similar pictures:
// the fast pipeline must give exactly the groups and flags of the plain algorithm.
void TestDuplicateDetector::fast_pipeline_matches_plain_algorithm()
{
    TempTree tree;
    // A fixed seed produces the same files on every run.
    QRandomGenerator rng(4242);
    FileInfoList files;
    auto random_bytes = [&](int size) {
        QByteArray b(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            b[i] = char(rng.bounded(256));
        return b;
    };
    // Files of 0 and 1 bytes, plus sizes at, just over and well past a 64 KiB boundary.
    const int sizes[] = {0, 1, 4096, 65536, 65537, 100000, 300000};
    QList<QByteArray> pool;
    for (int i = 0; i < 60; ++i) {
        const int size = sizes[rng.bounded(int(std::size(sizes)))];
        QByteArray content;
        // Kind 0 copies an earlier file, 1 flips the middle byte of the previous file and 2 flips
        // its last byte. Any other kind, or a case whose condition fails, draws fresh bytes.
        // Requiring more than 2 bytes keeps the middle index away from the first and last byte; at
        // size 2 the middle would be the last byte.
        const int kind = rng.bounded(5);
        if (kind == 0 && !pool.isEmpty()) {
            content = pool[rng.bounded(pool.size())]; // a copy of an earlier file
        } else if (kind == 1 && !pool.isEmpty() && pool.last().size() > 2) {
            // The altered copy keeps the previous file's length rather than the drawn size, so it
            // falls in the same size class.
            content = pool.last();
            content[content.size() / 2] = char(content[content.size() / 2] ^ 1); // middle differs
        } else if (kind == 2 && !pool.isEmpty() && pool.last().size() > 2) {
            content = pool.last();
            content[content.size() - 1] = char(content[content.size() - 1] ^ 1); // tail differs
        } else {
            content = random_bytes(size);
        }
        pool.append(content);
        // The choice of folder varies the scores, since Downloads carries a penalty, so the choice
        // of best copy is exercised.
        const QString dir = QStringList{QStringLiteral("a"), QStringLiteral("Downloads"), QStringLiteral("b/c")}[rng.bounded(3)];
        files.append(record(tree.write(QStringLiteral("%1/file%2.bin").arg(dir).arg(i), content)));
    }
    // Unreadable (for anyone but root) and vanished files.
    const QString locked = tree.write(QStringLiteral("locked.bin"), pool.first());
    // An empty permission set makes the file unreadable to everyone but root.
    QFile(locked).setPermissions(QFileDevice::Permissions());
    files.append(record(locked));
    // The record is made while the file exists, so it keeps a size, and then the file is deleted.
    files.append(record(tree.write(QStringLiteral("vanished.bin"), pool.first())));
    QFile::remove(files.last()->path);
    // Pictures: identical copies, a resized copy, a different picture, an undecodable "image".
    const Grey pic = photo_like(200, 150);
    // Fixed indices spread the pictures among the other files; broken.bmp cannot be decoded and
    // has no pixel size.
    files.insert(5, image(tree.write(QStringLiteral("p/one.bmp"), bmp(pic)), 200, 150));
    files.insert(20, image(tree.write(QStringLiteral("p/big.bmp"), bmp(rescaled(pic, 400, 300))), 400, 300));
    files.insert(30, image(tree.write(QStringLiteral("Downloads/one.bmp"), bmp(pic)), 200, 150));
    files.insert(40, image(tree.write(QStringLiteral("p/other.bmp"), bmp(mirrored(pic))), 200, 150));
    files.insert(50, image(tree.write(QStringLiteral("p/broken.bmp"), "BM not really"), 0, 0));

    // Paths and flags are captured as strings now, because the groups share records with files and
    // reference_grouping rewrites is_best.
    const DuplicateGroupList fast = DuplicateDetector().group_duplicates(files);
    QStringList fast_names;
    for (const DuplicateGroup &g : fast) {
        QStringList members;
        for (const FileInfoPtr &f : g)
            members.append(f->path + (f->is_best.value_or(false) ? QStringLiteral("*") : QString()));
        fast_names.append(members.join(QLatin1Char(',')));
    }
    // Cleared so the plain run's flags start from the same state as the fast run's did.
    for (const FileInfoPtr &f : files)
        f->is_best.reset();
    const DuplicateGroupList plain = reference_grouping(files, 0.95);
    QStringList plain_names;
    for (const DuplicateGroup &g : plain) {
        QStringList members;
        for (const FileInfoPtr &f : g)
            members.append(f->path + (f->is_best.value_or(false) ? QStringLiteral("*") : QString()));
        plain_names.append(members.join(QLatin1Char(',')));
    }
    // Guards against data that yields too few groups for the comparison to mean anything.
    QVERIFY(plain.size() >= 5);
    // The order of groups, the order of members and every flag must all agree.
    QCOMPARE(fast_names, plain_names);
}

// Builds a main that runs every private slot of TestDuplicateDetector without a GUI application.
QTEST_GUILESS_MAIN(TestDuplicateDetector)
#include "test_duplicate_detector.moc"
