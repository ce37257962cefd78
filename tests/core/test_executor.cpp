/*
 * Runs AIExecutorThread over small plans built in a temporary tree and checks both the files it
 * leaves behind and the exact sequence of signals it emits. The worker receives its Plan in the
 * constructor and runs it after start(). Each test waits for it to finish before reading anything.
 * The expected order is: every destination folder is reported first, then the moves run in plan
 * order with a progress signal after each, then a completion log and the completion signal. An
 * error or a cancel ends the run without the completion signal.
 */
#include "core/ai_agent.h"

#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a plan entry with a fixed reason; any other PlanItem fields keep their defaults. An empty
// source or destination is how the tests ask for an entry that must be skipped.
PlanItem item(const QString &source, const QString &destination)
{
    PlanItem p;
    p.original_path = source;
    p.proposed_destination = destination;
    p.reason = u"test"_s;
    return p;
}

// Everything the worker emitted, in order, recorded on the worker thread.
struct Recorder {
    // Filled on the worker thread and read only after wait() has returned, so the test never reads
    // it while the worker is still appending.
    QStringList events;

    // The connections are direct, so each lambda runs inside the emit and events keep the worker's
    // exact order. The context object only limits how long the connections live.
    void attach(AIExecutorThread &worker, QObject *context)
    {
        QObject::connect(&worker, &AIExecutorThread::log_updated, context,
                         [this](const QString &t) { events << u"log: "_s + t; }, Qt::DirectConnection);
        QObject::connect(&worker, &AIExecutorThread::progress_updated, context,
                         [this](int c, int t) { events << u"progress %1/%2"_s.arg(c).arg(t); }, Qt::DirectConnection);
        QObject::connect(&worker, &AIExecutorThread::execution_complete, context,
                         [this] { events << u"complete"_s; }, Qt::DirectConnection);
        QObject::connect(&worker, &AIExecutorThread::error_occurred, context,
                         [this](const QString &e) { events << u"error: "_s + e; }, Qt::DirectConnection);
    }
};

QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestExecutor : public QObject {
    Q_OBJECT

private slots:
    void folders_first_then_moves_in_order()
    {
        TempTree tree;
        const QString a = tree.write(u"in/a.txt"_s, "A");
        const QString b = tree.write(u"in/b.txt"_s, "B");
        const QString c = tree.write(u"in/c.jpg"_s, "C");
        const QString docs = tree.path(u"out/Docs"_s);
        const QString photos = tree.path(u"out/Photos/2021"_s);
        const Plan plan{item(a, docs + u"/Notes A.txt"_s), item(c, photos + u"/Beach.jpg"_s),
                        item(b, docs + u"/Notes B.txt"_s)};

        // The plan is copied in at construction. wait(10000) returns false if the run takes longer
        // than ten seconds, which fails the test instead of letting it hang.
        AIExecutorThread worker(plan);
        Recorder rec;
        rec.attach(worker, this);
        worker.start();
        QVERIFY(worker.wait(10000));

        // The docs folder is reported once even though two items use it, and both folders come
        // before any move. The moves keep plan order (a, c, b) rather than being grouped by
        // folder.
        QCOMPARE(rec.events, (QStringList{
                                 u"log: Created folder: "_s + docs,
                                 u"log: Created folder: "_s + photos,
                                 u"log: Moving a.txt -> "_s + docs + u"/Notes A.txt"_s,
                                 u"progress 1/3"_s,
                                 u"log: Moving c.jpg -> "_s + photos + u"/Beach.jpg"_s,
                                 u"progress 2/3"_s,
                                 u"log: Moving b.txt -> "_s + docs + u"/Notes B.txt"_s,
                                 u"progress 3/3"_s,
                                 u"log: Organizing complete."_s,
                                 u"complete"_s,
                             }));
        QCOMPARE(read_file(docs + u"/Notes A.txt"_s), QByteArray("A"));
        QCOMPARE(read_file(docs + u"/Notes B.txt"_s), QByteArray("B"));
        QCOMPARE(read_file(photos + u"/Beach.jpg"_s), QByteArray("C"));
        // Only a's removal is checked here; the file contents above show that b and c were moved
        // as well.
        QVERIFY(!QFile::exists(a));
    }

    void existing_folder_still_logged_and_signals_are_queued()
    {
        TempTree tree;
        const QString a = tree.write(u"a.txt"_s, "A");
        const QString existing = tree.mkdir(u"Existing"_s);
        AIExecutorThread worker({item(a, existing + u"/a.txt"_s)});
        // These spies are not linked to the Recorder, so the test depends only on the signals
        // themselves and on polling until the run completes.
        QSignalSpy log(&worker, &AIExecutorThread::log_updated);
        QSignalSpy progress(&worker, &AIExecutorThread::progress_updated);
        QSignalSpy complete(&worker, &AIExecutorThread::execution_complete);
        worker.start();
        QTRY_COMPARE(complete.size(), 1);
        // Existing is already a folder before the run, yet the first log still says it was
        // created.
        QCOMPARE(log.at(0).at(0).toString(), u"Created folder: "_s + existing);
        QCOMPARE(progress.size(), 1);
    }

    void skips_and_progress_of_ten()
    {
        TempTree tree;
        const QString out = tree.path(u"out"_s);
        Plan plan;
        QStringList expected_moves;
        // Items 2, 4, 6 and 8 are the ones meant to be skipped, and item 6's source in/gone.txt is
        // never written. Only the other six items are expected to log a move, while progress must
        // still count all ten.
        for (int i = 0; i < 10; ++i) {
            const QString name = u"f%1.txt"_s.arg(i);
            const QString source = tree.write(u"in/"_s + name, QByteArray::number(i));
            switch (i) {
            case 2: plan << item(source, QString()); break;                     // no destination
            case 4: plan << item(QString(), out + u"/x.txt"_s); break;           // no source
            case 6: plan << item(tree.path(u"in/gone.txt"_s), out + u"/g.txt"_s); break; // vanished
            case 8: plan << item(u"/"_s + name + u"-nope"_s, QString()); break;
            default:
                plan << item(source, out + u"/"_s + name);
                expected_moves << u"log: Moving %1 -> %2/%1"_s.arg(name, out);
            }
        }
        AIExecutorThread worker(plan);
        Recorder rec;
        rec.attach(worker, this);
        worker.start();
        QVERIFY(worker.wait(10000));

        QStringList progress, moves;
        for (const QString &e : rec.events) {
            if (e.startsWith(u"progress"_s))
                progress << e;
            else if (e.startsWith(u"log: Moving"_s))
                moves << e;
        }
        QStringList expected_progress;
        for (int i = 1; i <= 10; ++i)
            expected_progress << u"progress %1/10"_s.arg(i);
        QCOMPARE(progress, expected_progress);
        QCOMPARE(moves, expected_moves);
        // The entry without a source adds its folder; folders of skipped entries are still made.
        QCOMPARE(rec.events.first(), u"log: Created folder: "_s + out);
        // Six moves and the sourceless item 4 all point into out, yet it is reported only once.
        QCOMPARE(rec.events.count(u"log: Created folder: "_s + out), 1);
        QCOMPARE(rec.events.last(), u"complete"_s);
        // Item 2 has no destination, so its source must still be where it was written.
        QVERIFY(QFile::exists(tree.path(u"in/f2.txt"_s)));
    }

    void same_destination_is_numbered()
    {
        TempTree tree;
        const QString a = tree.write(u"x/photo.jpg"_s, "1");
        const QString b = tree.write(u"y/photo.jpg"_s, "2");
        const QString dst = tree.path(u"out/photo.jpg"_s);
        // Both items target the same name. The first one keeps it, and the second gets _1 added
        // before the suffix.
        AIExecutorThread worker({item(a, dst), item(b, dst)});
        Recorder rec;
        rec.attach(worker, this);
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(read_file(dst), QByteArray("1"));
        QCOMPARE(read_file(tree.path(u"out/photo_1.jpg"_s)), QByteArray("2"));
        QCOMPARE(rec.events.last(), u"complete"_s);
    }

    void empty_plan_completes()
    {
        // With no items the run logs no folders and no progress, only the completion line and the
        // completion signal.
        AIExecutorThread worker({});
        Recorder rec;
        rec.attach(worker, this);
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(rec.events, (QStringList{u"log: Organizing complete."_s, u"complete"_s}));
    }

    void file_where_a_folder_must_go_fails_before_any_move()
    {
        TempTree tree;
        const QString a = tree.write(u"a.txt"_s, "A");
        const QString b = tree.write(u"b.txt"_s, "B");
        // A regular file sits where the second item's folder must be made, so creating that folder
        // has to fail.
        tree.write(u"out/Blocked"_s, "a file, not a folder");
        const Plan plan{item(a, tree.path(u"out/Fine/a.txt"_s)), item(b, tree.path(u"out/Blocked/b.txt"_s))};
        AIExecutorThread worker(plan);
        Recorder rec;
        rec.attach(worker, this);
        worker.start();
        QVERIFY(worker.wait(10000));

        // Exactly two events: the folder that could be made, then the error that names the blocked
        // path. There is no move, no progress and no completion, and both source files must
        // remain.
        QCOMPARE(rec.events.size(), 2);
        QCOMPARE(rec.events.at(0), u"log: Created folder: "_s + tree.path(u"out/Fine"_s));
        QVERIFY2(rec.events.at(1).startsWith(u"error: "_s) && rec.events.at(1).contains(tree.path(u"out/Blocked"_s)),
                 qPrintable(rec.events.at(1)));
        QVERIFY(QFile::exists(a));
        QVERIFY(QFile::exists(b));
    }

    void cancel_in_folder_phase_is_silent()
    {
        TempTree tree;
        const QString a = tree.write(u"a.txt"_s, "A");
        // The same source is used twice only so that the folder phase has two distinct folders to
        // create.
        const Plan plan{item(a, tree.path(u"one/a.txt"_s)), item(a, tree.path(u"two/a.txt"_s))};
        AIExecutorThread worker(plan);
        Recorder rec;
        rec.attach(worker, this);
        // Slots run in the order they were connected, so the Recorder logs the first folder before
        // this lambda cancels. The second folder must then never be created.
        connect(&worker, &AIExecutorThread::log_updated, this, [&worker] { worker.cancel(); }, Qt::DirectConnection);
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(rec.events, QStringList{u"log: Created folder: "_s + tree.path(u"one"_s)});
        QVERIFY(QFile::exists(a));
    }

    void cancel_between_moves_stops_before_next()
    {
        TempTree tree;
        const QString a = tree.write(u"a.txt"_s, "A");
        const QString b = tree.write(u"b.txt"_s, "B");
        const QString out = tree.path(u"out"_s);
        AIExecutorThread worker({item(a, out + u"/a.txt"_s), item(b, out + u"/b.txt"_s)});
        Recorder rec;
        rec.attach(worker, this);
        // Cancelling from inside the Moving log shows that the move already begun still completes
        // and reports its progress, and that b is never touched.
        connect(&worker, &AIExecutorThread::log_updated, this, [&worker](const QString &line) {
            if (line.startsWith(u"Moving"_s))
                worker.cancel();
        }, Qt::DirectConnection);
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(rec.events, (QStringList{u"log: Created folder: "_s + out, u"log: Moving a.txt -> "_s + out + u"/a.txt"_s,
                                          u"progress 1/2"_s}));
        QVERIFY(QFile::exists(out + u"/a.txt"_s)); // the move that began is finished
        QVERIFY(QFile::exists(b));
    }
};

QTEST_GUILESS_MAIN(TestExecutor)
#include "test_executor.moc"
