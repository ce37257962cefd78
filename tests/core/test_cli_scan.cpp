// corvane-cli scan, run as a process: the JSON it prints and its exit codes.
#include "support/temp_tree.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Result of one CLI run: exit_code stays -1 when the process does not finish within the timeout or
// does not exit normally, and out and err are then empty or partial, so a failed run never matches
// the 0 or 2 that the tests expect.
struct Run {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

QString cli_path()
{
    // CORVANE_BINARY_DIR is a compile-time string macro, and adjacent string literals join it with
    // the relative path of the built tool.
    return QStringLiteral(CORVANE_BINARY_DIR "/tools/corvane-cli");
}

Run run_cli(const QStringList &args)
{
    QProcess process;
    // Every run gets the "scan" subcommand put in front, so the callers pass only the folder and
    // options.
    process.start(cli_path(), QStringList{u"scan"_s} + args);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    // A crash can still report an exit code, so it is mapped to -1 to keep it from passing as
    // success.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class TestCliScan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // All tests are skipped, not failed, when the tool binary is absent or not executable.
        if (!QFileInfo(cli_path()).isExecutable())
            QSKIP("corvane-cli is not built");
    }

    void prints_records_as_json()
    {
        TempTree tree;
        tree.write(u"notes/a.txt"_s, "hello\r\nworld");
        tree.write(u"cache/skip.txt"_s, "x");
        tree.write(u"b.bin"_s, QByteArray(10, 'x'));
        // The fragment "CACHE" must exclude "cache/skip.txt" for the count of 2 below to hold, so
        // exclusion matching is case-insensitive here.
        const Run run = run_cli({tree.path(), u"--exclude"_s, u"CACHE"_s});
        QCOMPARE(run.exit_code, 0);
        QVERIFY(run.err.contains("Scan complete."));

        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray records = doc.array();
        QCOMPARE(records.size(), 2);
        // Records come out with b.bin before notes/a.txt.
        const QJsonObject bin = records.at(0).toObject();
        QCOMPARE(bin.value(u"path"_s).toString(), tree.path(u"b.bin"_s));
        QCOMPARE(bin.value(u"filename"_s).toString(), u"b.bin"_s);
        QVERIFY(bin.value(u"size_bytes"_s).isDouble());
        QCOMPARE(bin.value(u"size_bytes"_s).toInteger(), 10);
        QCOMPARE(bin.value(u"type"_s).toString(), u"unknown"_s);
        // A record has exactly six keys, so any added field breaks this check.
        QCOMPARE(bin.keys().size(), 6);
        const QJsonObject text = records.at(1).toObject();
        // The CRLF in the file must come back as a plain "\n" in the summary.
        QCOMPARE(text.value(u"summary"_s).toString(), u"hello\nworld"_s);
        QCOMPARE(text.value(u"extension"_s).toString(), u".txt"_s);
    }

    void empty_folder_prints_an_empty_array()
    {
        TempTree tree;
        const Run run = run_cli({tree.path()});
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(run.out.trimmed(), QByteArray("[]"));
    }

    void bad_arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no folder") << QStringList{} << QByteArray("no folder given");
        QTest::newRow("missing folder") << QStringList{u"/nonexistent/corvane"_s} << QByteArray("not a folder");
        QTest::newRow("exclude without value") << QStringList{u"."_s, u"--exclude"_s}
                                               << QByteArray("--exclude needs a fragment");
        QTest::newRow("unknown option") << QStringList{u"."_s, u"--fast"_s} << QByteArray("unknown option --fast");
        QTest::newRow("two folders") << QStringList{u"."_s, u".."_s} << QByteArray("only one folder");
    }

    void bad_arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        const Run run = run_cli(args);
        // Usage errors exit with 2, and the check below requires stdout to stay empty even then.
        QCOMPARE(run.exit_code, 2);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliScan)
#include "test_cli_scan.moc"
