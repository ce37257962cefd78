/*
 * Tests `FileScannerThread` through its signals. `run_scan` connects every signal directly, starts
 * the thread, waits for it, and returns the signals as text lines in emission order together with
 * the final file list. Tests build trees with `TempTree` and compare those lines exactly. This
 * fixes the status wording, the progress cadence, the walk order, exclusion and link handling, and
 * that cancelling suppresses completion. One test instead checks that the file list reaches the
 * test thread through a queued connection.
 */
#include "core/scanner.h"
#include "support/temp_tree.h"

#include <QFile>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs a scanner to its end and records every signal as text, in emission order.
// Connections are direct, so the hooks run on the worker thread at the moment of emission.
struct ScanRecord {
    QStringList events;
    FileInfoList files;
    // Set only by the completion handler, so a cancelled scan leaves it false.
    bool completed = false;
};

// `on_event` runs inside the signal handler on the worker thread, so a test can call `cancel` at
// the exact moment a given event is emitted.
ScanRecord run_scan(FileScannerThread &scanner, const std::function<void(const QString &)> &on_event = {})
{
    ScanRecord record;
    auto note = [&](const QString &event) {
        record.events.append(event);
        if (on_event)
            on_event(event);
    };
    // The connections are tied to this local object, so they are removed when it goes out of scope
    // and the lambdas, which capture the local record, cannot run afterwards.
    QObject context;
    QObject::connect(&scanner, &FileScannerThread::progress_updated, &context,
                     [&](int current, int total) { note(u"progress %1/%2"_s.arg(current).arg(total)); },
                     Qt::DirectConnection);
    QObject::connect(&scanner, &FileScannerThread::status_updated, &context,
                     [&](const QString &text) { note(u"status "_s + text); }, Qt::DirectConnection);
    QObject::connect(&scanner, &FileScannerThread::scan_complete, &context,
                     [&](const FileInfoList &files) {
                         record.files = files;
                         record.completed = true;
                         note(u"complete %1"_s.arg(files.size()));
                     },
                     Qt::DirectConnection);
    QObject::connect(&scanner, &FileScannerThread::error_occurred, &context,
                     [&](const QString &text) { note(u"error "_s + text); }, Qt::DirectConnection);
    scanner.start();
    // If the thread does not finish within 60 seconds, `qFatal` aborts the whole run instead of
    // letting a hung worker outlive the record.
    if (!scanner.wait(60000))
        qFatal("scanner did not finish");
    return record;
}

QStringList paths_of(const FileInfoList &files)
{
    QStringList out;
    for (const FileInfoPtr &f : files)
        out.append(f->path);
    return out;
}

} // namespace

class TestScanner : public QObject {
    Q_OBJECT

private slots:
    // Progress is reported for the first file, for each multiple of 15 and for the last file, each
    // once. For example, 17 files give 0, 15 and 16, and 16 files give 0 and 15 because 15 is both
    // a multiple and the last.
    void progress_cadence_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("1") << 1 << QList<int>{0};
        QTest::newRow("15") << 15 << QList<int>{0, 14};
        QTest::newRow("16") << 16 << QList<int>{0, 15};
        QTest::newRow("17") << 17 << QList<int>{0, 15, 16};
        QTest::newRow("31") << 31 << QList<int>{0, 15, 30};
    }

    void progress_cadence()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, positions);
        TempTree tree;
        for (int i = 0; i < count; ++i)
            tree.write(u"f%1.txt"_s.arg(i, 2, 10, QLatin1Char('0')), "x");

        FileScannerThread scanner(tree.path());
        const ScanRecord record = run_scan(scanner);

        QStringList expected{u"status Counting files..."_s};
        for (int i : positions) {
            expected << u"progress %1/%2"_s.arg(i).arg(count)
                     << u"status Scanning: f%1.txt"_s.arg(i, 2, 10, QLatin1Char('0'));
        }
        // After the last file come a total/total progress line, the "Scan complete." status and
        // then completion.
        expected << u"progress %1/%1"_s.arg(count) << u"status Scan complete."_s << u"complete %1"_s.arg(count);
        QCOMPARE(record.events, expected);
        QCOMPARE(record.files.size(), count);
        // A .txt file is analyzed as a document.
        QCOMPARE(record.files.first()->type, u"document"_s);
    }

    // Each case ends with only the counting status and an empty completion, with no progress and
    // no "Scan complete." line. "FULL" excludes the folder because matching ignores case, and an
    // empty fragment matches every path.
    void nothing_to_scan_data()
    {
        QTest::addColumn<QString>("root"); // relative to the temp tree
        QTest::addColumn<QStringList>("exclusions");
        QTest::newRow("empty folder") << u"empty"_s << QStringList{};
        QTest::newRow("missing root") << u"missing"_s << QStringList{};
        QTest::newRow("root is a file") << u"full/a.txt"_s << QStringList{};
        QTest::newRow("everything excluded") << u"full"_s << QStringList{u"FULL"_s};
        QTest::newRow("empty fragment") << u"full"_s << QStringList{QString()};
    }

    void nothing_to_scan()
    {
        QFETCH(QString, root);
        QFETCH(QStringList, exclusions);
        TempTree tree;
        tree.mkdir(u"empty"_s);
        tree.write(u"full/a.txt"_s, "a");
        tree.write(u"full/sub/b.jpg"_s, "b");

        FileScannerThread scanner(tree.path(root), exclusions);
        const ScanRecord record = run_scan(scanner);
        QCOMPARE(record.events, (QStringList{u"status Counting files..."_s, u"complete 0"_s}));
        QVERIFY(record.completed);
    }

    // Files in name order before the sub-folders, each sub-folder depth first.
    void walk_order_and_paths()
    {
        // ".hidden" is listed and sorts first, the folder "a b" is walked before "b", and the
        // trailing slash on the root does not appear in the reported paths.
        TempTree tree;
        for (const char *name : {"b/d/e.txt", "c.txt", "b/c.txt", "a.txt", "a b/x.md", ".hidden"})
            tree.write(QString::fromUtf8(name), "x");
        FileScannerThread scanner(tree.path() + u"/"_s);
        const ScanRecord record = run_scan(scanner);
        const QString root = tree.path();
        QCOMPARE(paths_of(record.files),
                 (QStringList{root + u"/.hidden"_s, root + u"/a.txt"_s, root + u"/c.txt"_s, root + u"/a b/x.md"_s,
                              root + u"/b/c.txt"_s, root + u"/b/d/e.txt"_s}));
        QCOMPARE(record.files.at(1)->filename, u"a.txt"_s);
    }

    // Fragments are lower-cased when the scanner is built and matched as substrings of the
    // lower-cased full path. So "Temp" drops both Templates and MyTEMPfile, and "appdata" matches
    // a backslash path but not "App Data".
    void exclusions_are_lower_cased_substrings()
    {
        TempTree tree;
        tree.write(u"Keep/a.txt"_s, "a");
        tree.write(u"Templates/b.txt"_s, "b");
        tree.write(u"x/MyTEMPfile.txt"_s, "c");
        tree.write(u"x/AppData/Local/d.txt"_s, "d");
        tree.write(u"x/kept.txt"_s, "e");
        FileScannerThread scanner(tree.path(), {u"Temp"_s, u"appdata"_s});
        QCOMPARE(scanner.exclusions, (QStringList{u"temp"_s, u"appdata"_s}));
        QVERIFY(scanner._is_excluded(u"C:\\Users\\Ann\\AppData\\x.dll"_s));
        QVERIFY(!scanner._is_excluded(u"/home/ann/App Data/x"_s));

        const ScanRecord record = run_scan(scanner);
        QCOMPARE(paths_of(record.files), (QStringList{tree.path(u"Keep/a.txt"_s), tree.path(u"x/kept.txt"_s)}));
    }

    // A link to a file is listed under the link's own path and name with the target's 4-byte size.
    // The folder link, the broken link and the link back to the root all leave nothing in the
    // result.
    void links()
    {
        TempTree tree;
        const QString target = tree.write(u"real/photo.jpg"_s, "jpeg");
        QVERIFY(QFile::link(target, tree.path(u"a_link.jpg"_s)));
        QVERIFY(QFile::link(tree.path(u"real"_s), tree.path(u"b_folder_link"_s)));
        QVERIFY(QFile::link(tree.path(u"nowhere.txt"_s), tree.path(u"c_broken.txt"_s)));
        QVERIFY(QFile::link(tree.path(u"."_s), tree.path(u"real/loop"_s)));

        FileScannerThread scanner(tree.path());
        const ScanRecord record = run_scan(scanner);
        QCOMPARE(paths_of(record.files), (QStringList{tree.path(u"a_link.jpg"_s), target}));
        QCOMPARE(record.files.first()->size_bytes, 4);
        QCOMPARE(record.files.first()->filename, u"a_link.jpg"_s);
    }

    void cancel_during_walk_ends_silently()
    {
        TempTree tree;
        for (int i = 0; i < 50; ++i)
            tree.write(u"d%1/f.txt"_s.arg(i), "x");
        FileScannerThread scanner(tree.path());
        // Cancelling on the first event stops the scan before any progress, and neither completion
        // nor an error is emitted.
        const ScanRecord record = run_scan(scanner, [&](const QString &event) {
            if (event == u"status Counting files..."_s)
                scanner.cancel();
        });
        QCOMPARE(record.events, QStringList{u"status Counting files..."_s});
        QVERIFY(!record.completed);
    }

    void cancel_during_analysis_ends_silently()
    {
        TempTree tree;
        for (int i = 0; i < 40; ++i)
            tree.write(u"f%1.txt"_s.arg(i, 2, 10, QLatin1Char('0')), "x");
        FileScannerThread scanner(tree.path());
        // Cancelling at "progress 15/40" still lets the matching "Scanning: f15.txt" status
        // through; nothing follows it.
        const ScanRecord record = run_scan(scanner, [&](const QString &event) {
            if (event == u"progress 15/40"_s)
                scanner.cancel();
        });
        QCOMPARE(record.events, (QStringList{u"status Counting files..."_s, u"progress 0/40"_s,
                                             u"status Scanning: f00.txt"_s, u"progress 15/40"_s,
                                             u"status Scanning: f15.txt"_s}));
        QVERIFY(!record.completed);
    }

    void destroying_a_running_scanner_is_safe()
    {
        TempTree tree;
        // 300 files spread over seven folders make it likely that the scanner is still running
        // when it is destroyed.
        for (int i = 0; i < 300; ++i)
            tree.write(u"d%1/f%2.txt"_s.arg(i % 7).arg(i), "x");
        auto scanner = std::make_unique<FileScannerThread>(tree.path());
        scanner->start();
        // The test only requires that destroying the scanner while it runs returns without
        // crashing or hanging.
        scanner.reset();
    }

    void results_cross_a_queued_connection()
    {
        TempTree tree;
        tree.write(u"a.txt"_s, "hello");
        FileScannerThread scanner(tree.path());
        // The spy's connection is queued across threads, so the file list must survive that
        // transfer; `QTRY_COMPARE` runs the event loop until the signal arrives.
        QSignalSpy spy(&scanner, &FileScannerThread::scan_complete);
        scanner.start();
        QTRY_COMPARE(spy.count(), 1);
        const auto files = spy.first().first().value<FileInfoList>();
        QCOMPARE(files.size(), 1);
        // Documents are already summarized during the scan, so the five-byte file's text shows up
        // as its summary.
        QCOMPARE(files.first()->summary, u"hello"_s);
    }
};

QTEST_GUILESS_MAIN(TestScanner)
#include "test_scanner.moc"
