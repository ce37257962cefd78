/*
 * Tests the metadata reader by running it on real files and checking each resulting record.
 * `file_extension` and `kind_for_extension` are checked from a data table. The other tests write a
 * file into a `TempTree` with the support writers, pass it to `analyze_file`, and compare the
 * returned `FileInfo` fields. Some also check the lines `LogCapture` recorded under the reader's
 * category. `optional_keys` reduces a record to the optional fields that are set, so a test can
 * assert that a failure left only the base record.
 */
#include "core/metadata_reader.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_tree.h"

#include <QFileInfo>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Log category the reader writes under; filtering by it keeps messages from other categories out
// of the counts compared below.
const QString kCategory = u"core.metadata_reader"_s;

// The keys beyond the six that every record has.
QStringList optional_keys(const FileInfo &info)
{
    // Keys are appended in a fixed order, so comparing the result with a list such as {width,
    // height} checks both which fields are set and that no other field is set; each test uses the
    // field's conversion to bool.
    QStringList keys;
    if (info.width) keys << u"width"_s;
    if (info.height) keys << u"height"_s;
    if (info.DateTimeOriginal) keys << u"DateTimeOriginal"_s;
    if (info.DateTime) keys << u"DateTime"_s;
    if (info.Make) keys << u"Make"_s;
    if (info.Model) keys << u"Model"_s;
    if (info.GPSInfo) keys << u"GPSInfo"_s;
    if (info.duration_seconds) keys << u"duration_seconds"_s;
    if (info.is_best) keys << u"is_best"_s;
    return keys;
}

// Shared by the JPEG and HEIC tests. The two date tags hold different values so a test can tell
// `DateTimeOriginal` from `DateTime`. The GPS latitude is given as rationals, and the JPEG test
// expects it rendered as 52 31 12.34, with 1234/100 becoming 12.34.
const ExifEntries kCameraExif{
    {u"Exif.Image.Make"_s, u"Corvane Optics"_s},
    {u"Exif.Image.Model"_s, u"CV-1"_s},
    {u"Exif.Image.DateTime"_s, u"2023:07:15 18:00:01"_s},
    {u"Exif.Photo.DateTimeOriginal"_s, u"2023:07:14 09:30:00"_s},
    {u"Exif.GPSInfo.GPSLatitudeRef"_s, u"N"_s},
    {u"Exif.GPSInfo.GPSLatitude"_s, u"52/1 31/1 1234/100"_s},
};

} // namespace

// Each private slot is one test; a slot ending in `_data` supplies the rows that Qt Test feeds,
// one run per row, into the slot of the same name without that suffix.
class TestMetadataReader : public QObject {
    Q_OBJECT

private slots:
    // The extension is lower-cased and keeps its dot, only the last suffix counts, and it is empty
    // when the name's only dot is leading; for example ".hidden.png" gives ".png", "..config"
    // gives nothing, and "name." gives ".".
    void extension_and_kind_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("kind");
        QTest::newRow("upper-case jpg") << u"/p/IMG_0042.JPG"_s << u".jpg"_s << u"image"_s;
        QTest::newRow("upper-case mp4") << u"/p/clip.MP4"_s << u".mp4"_s << u"video"_s;
        QTest::newRow("last suffix only") << u"/p/archive.tar.gz"_s << u".gz"_s << u"unknown"_s;
        QTest::newRow("other") << u"/p/setup.exe"_s << u".exe"_s << u"unknown"_s;
        // A name whose only dot is its first character has no extension at all, so its kind is
        // unknown.
        QTest::newRow("dot file") << u"/p/.gitignore"_s << QString() << u"unknown"_s;
        QTest::newRow("hidden image") << u"/p/.hidden.png"_s << u".png"_s << u"image"_s;
        QTest::newRow("leading dots") << u"/p/..config"_s << QString() << u"unknown"_s;
        QTest::newRow("trailing dot") << u"/p/name."_s << u"."_s << u"unknown"_s;
        QTest::newRow("none") << u"/p/README"_s << QString() << u"unknown"_s;
        // Only the last path component is examined, so the dot in the folder name "dir.d" is
        // ignored.
        QTest::newRow("dot in folder only") << u"/p/dir.d/file"_s << QString() << u"unknown"_s;
        QTest::newRow("heic") << u"/p/photo.HEIC"_s << u".heic"_s << u"image"_s;
        QTest::newRow("raw") << u"/p/shot.raw"_s << u".raw"_s << u"image"_s;
        QTest::newRow("webp") << u"/p/a.webp"_s << u".webp"_s << u"image"_s;
        QTest::newRow("jpeg") << u"/p/a.jpeg"_s << u".jpeg"_s << u"image"_s;
        // Kinds come from fixed extension sets, so near relatives such as .tif and .doc fall to
        // unknown.
        QTest::newRow("tif is not an image") << u"/p/a.tif"_s << u".tif"_s << u"unknown"_s;
        QTest::newRow("wmv") << u"/p/a.wmv"_s << u".wmv"_s << u"video"_s;
        QTest::newRow("mkv") << u"/p/a.mkv"_s << u".mkv"_s << u"video"_s;
        QTest::newRow("markdown") << u"/p/notes.Md"_s << u".md"_s << u"document"_s;
        QTest::newRow("xlsx") << u"/p/sheet.xlsx"_s << u".xlsx"_s << u"document"_s;
        QTest::newRow("pdf") << u"/p/doc.pdf"_s << u".pdf"_s << u"document"_s;
        QTest::newRow("doc is not a document") << u"/p/old.doc"_s << u".doc"_s << u"unknown"_s;
    }

    // The extension from the first call is fed into the second, so a row fails if either step
    // differs from the table.
    void extension_and_kind()
    {
        QFETCH(QString, path);
        QFETCH(QString, extension);
        QFETCH(QString, kind);
        QCOMPARE(file_extension(path), extension);
        QCOMPARE(kind_for_extension(extension), kind);
    }

    // A missing path still yields a non-null record with path and filename filled, size 0, type
    // unknown and no optional fields, and exactly one critical line carrying the system's error
    // text.
    void missing_file_keeps_a_record()
    {
        TempTree tree;
        const QString path = tree.path(u"gone.jpg"_s);
        // The capture starts before `analyze_file` so the critical message it emits is recorded.
        LogCapture log;
        const FileInfoPtr info = analyze_file(path);
        QVERIFY(info);
        QCOMPARE(info->path, path);
        QCOMPARE(info->filename, u"gone.jpg"_s);
        QCOMPARE(info->size_bytes, 0);
        QCOMPARE(info->type, u"unknown"_s);
        QCOMPARE(info->summary, QString());
        QVERIFY(optional_keys(*info).isEmpty());
        QCOMPARE(log.messages(QtCriticalMsg, kCategory),
                 QStringList{u"Error analyzing file %1: No such file or directory"_s.arg(path)});
    }

    // String EXIF tags are passed through unchanged. The GPS tags are merged into one text in
    // which tag names lose their group prefix and "N" is rendered as "North". `size_bytes` must
    // equal the size on disk.
    void jpeg_with_exif()
    {
        TempTree tree;
        const QString path = tree.path(u"PHOTO.JPG"_s);
        QVERIFY(write_test_jpeg(path, 64, 48, kCameraExif));
        const FileInfoPtr info = analyze_file(path);
        QCOMPARE(info->type, u"image"_s);
        QCOMPARE(info->extension, u".jpg"_s);
        QCOMPARE(info->size_bytes, QFileInfo(path).size());
        QCOMPARE(info->width, 64);
        QCOMPARE(info->height, 48);
        QCOMPARE(info->DateTimeOriginal, u"2023:07:14 09:30:00"_s);
        QCOMPARE(info->DateTime, u"2023:07:15 18:00:01"_s);
        QCOMPARE(info->Make, u"Corvane Optics"_s);
        QCOMPARE(info->Model, u"CV-1"_s);
        QVERIFY(info->GPSInfo);
        // On failure the whole GPS text is printed, so its actual rendering can be read from the
        // test output.
        QVERIFY2(info->GPSInfo->contains(u"GPSLatitudeRef=North"_s), qPrintable(*info->GPSInfo));
        QVERIFY2(info->GPSInfo->contains(u"GPSLatitude=52 31 12.34"_s), qPrintable(*info->GPSInfo));
        // Images carry no summary; only documents get one.
        QCOMPARE(info->summary, QString());
    }

    void images_without_exif_have_size_only_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("jpeg") << u"plain.jpeg"_s;
        QTest::newRow("png") << u"plain.png"_s;
    }

    // Without EXIF, width and height come from the pixels alone and no other optional field is
    // set.
    void images_without_exif_have_size_only()
    {
        QFETCH(QString, name);
        TempTree tree;
        const QString path = tree.path(name);
        // The suffix picks the writer, so both the PNG and the JPEG paths of the reader are
        // exercised with the same 33 by 21 size.
        QVERIFY(name.endsWith(u".png"_s) ? write_test_png(path, 33, 21) : write_test_jpeg(path, 33, 21));
        const FileInfoPtr info = analyze_file(path);
        QCOMPARE(info->type, u"image"_s);
        QCOMPARE(optional_keys(*info), (QStringList{u"width"_s, u"height"_s}));
        QCOMPARE(info->width, 33);
        QCOMPARE(info->height, 21);
    }

    void heic_with_exif()
    {
        TempTree tree;
        const QString path = tree.path(u"IMG_1001.HEIC"_s);
        // The HEIC writer can fail when no encoder is available, so the test is skipped rather
        // than failed.
        if (!write_test_heic(path, 64, 40, kCameraExif))
            QSKIP("libheif has no HEVC encoder here");
        const FileInfoPtr info = analyze_file(path);
        QCOMPARE(info->type, u"image"_s);
        QCOMPARE(info->width, 64);
        QCOMPARE(info->height, 40);
        QCOMPARE(info->DateTimeOriginal, u"2023:07:14 09:30:00"_s);
        QCOMPARE(info->Make, u"Corvane Optics"_s);
    }

    // A JPEG stored under a .heic name still yields its width and EXIF, so decoding follows the
    // bytes, while the kind still follows the extension.
    void jpeg_named_heic_is_read_by_content()
    {
        TempTree tree;
        const QString path = tree.path(u"export.heic"_s);
        QVERIFY(write_test_jpeg(path, 30, 20, kCameraExif));
        const FileInfoPtr info = analyze_file(path);
        QCOMPARE(info->type, u"image"_s);
        QCOMPARE(info->width, 30);
        QCOMPARE(info->DateTimeOriginal, u"2023:07:14 09:30:00"_s);
    }

    void unreadable_images_keep_their_kind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("heic") << u"broken.heic"_s;
        QTest::newRow("raw") << u"camera.raw"_s;
        QTest::newRow("jpg") << u"truncated.jpg"_s;
    }

    void unreadable_images_keep_their_kind()
    {
        QFETCH(QString, name);
        TempTree tree;
        // The 28-byte line repeated 20 times gives the 560 bytes checked below.
        const QString path = tree.write(name, QByteArray("this is not an image at all\n").repeated(20));
        LogCapture log;
        const FileInfoPtr info = analyze_file(path);
        // The kind from the extension survives a failed decode, and the failure costs exactly one
        // debug line and no critical one.
        QCOMPARE(info->type, u"image"_s);
        QCOMPARE(info->size_bytes, 560);
        QVERIFY(optional_keys(*info).isEmpty());
        const QStringList debug = log.messages(QtDebugMsg, kCategory);
        QCOMPARE(debug.size(), 1);
        QVERIFY2(debug.first().startsWith(u"Could not read EXIF for %1: "_s.arg(path)), qPrintable(debug.first()));
        QVERIFY(log.messages(QtCriticalMsg).isEmpty());
    }

    void video_properties()
    {
        TempTree tree;
        const QString path = tree.path(u"clip.avi"_s);
        // 250 frames at 25 frames per second gives the 10.0 seconds compared below.
        QVERIFY(write_test_video(path, 250, 25.0, 64, 48));
        const FileInfoPtr info = analyze_file(path);
        QCOMPARE(info->type, u"video"_s);
        QCOMPARE(info->width, 64);
        QCOMPARE(info->height, 48);
        QVERIFY(info->duration_seconds);
        QCOMPARE(*info->duration_seconds, 10.0);
        // A video sets width, height and duration in that key order, and none of the EXIF fields.
        QCOMPARE(optional_keys(*info), (QStringList{u"width"_s, u"height"_s, u"duration_seconds"_s}));
    }

    // A .mov file filled with 4096 'x' bytes keeps its kind and size, gets no optional fields,
    // and, unlike an unreadable image, produces no log line at any level.
    void broken_video_has_only_the_six_keys()
    {
        TempTree tree;
        const QString path = tree.write(u"holiday.mov"_s, QByteArray(4096, 'x'));
        LogCapture log;
        const FileInfoPtr info = analyze_file(path);
        QCOMPARE(info->type, u"video"_s);
        QCOMPARE(info->extension, u".mov"_s);
        QCOMPARE(info->size_bytes, 4096);
        QVERIFY(optional_keys(*info).isEmpty());
        QVERIFY(log.lines().isEmpty());
    }

    // FFmpeg opens a picture named .mp4 and reports a frame count near -9.2e18.
    void picture_named_as_video_has_no_duration()
    {
        TempTree tree;
        const QString path = tree.path(u"fake.mp4"_s);
        QVERIFY(write_test_jpeg(path, 40, 30));
        const FileInfoPtr info = analyze_file(path);
        QCOMPARE(info->type, u"video"_s);
        // The duration must be absent; if not, `value_or(0)` prints the value that was computed.
        QVERIFY2(!info->duration_seconds, qPrintable(QString::number(info->duration_seconds.value_or(0))));
    }

    // The summary is the first 500 characters, counted in code points, with CR LF and a lone CR
    // both turned into LF and undecodable bytes dropped. For example, 2000 digits give the first
    // 500, 501 four-byte characters give 500 (1000 UTF-16 units), and 200 "ab\r\n" lines give 600
    // characters cut to 500.
    void document_summary_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("summary");

        const QByteArray long_text = QByteArray("0123456789").repeated(200);
        QTest::newRow("2000 characters") << u"long.txt"_s << long_text << QString::fromLatin1(long_text.left(500));
        QTest::newRow("multi-byte characters count once")
            << u"accents.md"_s << QByteArray("\xc3\xa9").repeated(600) << QString(500, QChar(0xE9));
        QTest::newRow("characters outside the BMP")
            << u"emoji.txt"_s << QByteArray("\xf0\x9f\x93\xb7").repeated(501)
            << QString::fromUtf8(QByteArray("\xf0\x9f\x93\xb7").repeated(500));
        QTest::newRow("CR LF and lone CR") << u"lines.csv"_s << QByteArray("a,b\r\nc,d\re\n")
                                           << u"a,b\nc,d\ne\n"_s;
        QTest::newRow("CR LF counts once") << u"crlf.txt"_s << QByteArray("ab\r\n").repeated(200)
                                           << u"ab\n"_s.repeated(200).left(500);
        // Each byte that is not valid UTF-8 is dropped, leaving only the ASCII letters and spaces.
        QTest::newRow("single-byte code page loses bytes")
            << u"latin1.txt"_s << QByteArray("caf\xe9 cr\xe8me na\xefve") << u"caf crme nave"_s;
        // An incomplete or invalid sequence is dropped without taking the following ASCII
        // character with it.
        QTest::newRow("broken sequence keeps the next character")
            << u"cut.txt"_s << QByteArray("x\xe2\x82y\xed\xa0\x80z\xc0\xafw") << u"xyzw"_s;
        QTest::newRow("byte-order mark kept") << u"bom.txt"_s << QByteArray("\xef\xbb\xbfhi")
                                              << QString(QChar(0xFEFF)) + u"hi"_s;
        // 4095 invalid bytes put the CR at byte 4096 and the LF at byte 4097, so the pair
        // straddles a 4096-byte boundary; the row expects a single LF.
        QTest::newRow("CR LF across a read boundary")
            << u"junk.txt"_s << QByteArray(4095, '\xff') + QByteArray("\r\nX") << u"\nX"_s;
        QTest::newRow("empty") << u"empty.txt"_s << QByteArray() << QString();
        // PDF and DOCX files keep the document kind but their bytes are not read, so the summary
        // stays empty.
        QTest::newRow("pdf is not read") << u"doc.pdf"_s << QByteArray("%PDF-1.4 text") << QString();
        QTest::newRow("docx is not read") << u"doc.docx"_s << QByteArray("PK text") << QString();
    }

    void document_summary()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, summary);
        TempTree tree;
        const QString path = tree.write(name, content);
        const FileInfoPtr info = analyze_file(path);
        // Each row must also keep the document kind, report the byte count as the size, and set no
        // optional field.
        QCOMPARE(info->type, u"document"_s);
        QCOMPARE(info->size_bytes, content.size());
        QCOMPARE(info->summary, summary);
        QVERIFY(optional_keys(*info).isEmpty());
    }

    // `get_document_summary` is called directly: a missing file yields an empty string and only a
    // debug line, not a critical one.
    void unreadable_document_logs_at_debug()
    {
        TempTree tree;
        const QString path = tree.path(u"gone.txt"_s);
        LogCapture log;
        QCOMPARE(get_document_summary(path), QString());
        QCOMPARE(log.messages(QtDebugMsg, kCategory),
                 QStringList{u"Could not read document %1: No such file or directory"_s.arg(path)});
    }
};

// Runs the tests under a `QCoreApplication`; the moc include is needed because the `Q_OBJECT`
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestMetadataReader)
#include "test_metadata_reader.moc"
