/*
 * Tests ConfigStore's reading and writing of KEY=value settings in a .env file in the working
 * directory, where an environment variable of the same name outranks the file. Each test runs
 * inside a fresh temporary folder that init makes current. The test key is cleared from the
 * environment before and after each test, so only the file or an explicit qputenv decides what
 * read returns. Data-driven slots pair a *_data table with a body that fetches one row per run,
 * covering file parsing, write/read round trips, byte-exact preservation of other lines, file
 * permissions and failed writes, and the value helpers.
 */
#include "core/config_store.h"
#include "support/temp_tree.h"

#include <QFile>
#include <QtTest>

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// equal to empty contents.
QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keys used by these tests are never set in a real environment.
const QString kKey = QStringLiteral("CORVANE_TEST_KEY");

} // namespace

// Holds the temporary folder and the working-directory guard for the test that is running; init
// builds both again for every test and cleanup tears them down.
class TestConfigStore : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and before each data row, so .env starts out absent each
    // time.
    void init()
    {
        tree_ = std::make_unique<TempTree>();
        cwd_ = std::make_unique<ScopedCwd>(tree_->path());
        // Clears the key so the environment cannot override the file; this literal must stay equal
        // to kKey.
        qunsetenv("CORVANE_TEST_KEY");
    }
    void cleanup()
    {
        qunsetenv("CORVANE_TEST_KEY");
        // The working directory is restored before the folder is deleted, so the folder is no
        // longer current when it is removed.
        cwd_.reset();
        tree_.reset();
    }

    void no_file_gives_default()
    {
        // With neither an environment value nor a file, read returns the supplied default, and the
        // next check shows that read does not create .env.
        QCOMPARE(ConfigStore::read(kKey, QStringLiteral("95")), QStringLiteral("95"));
        QVERIFY(!QFile::exists(QStringLiteral(".env")));
    }

    // Each row is a whole .env file and the value that read must return for the test key, with
    // "dflt" as the default. An unquoted value loses a trailing " # note" but keeps a '#' that has
    // no space before it. Quoted values keep everything between the quotes. The key must match
    // whole, so CORVANE_TEST_KEY_2 is not a hit. The value runs from the first '=' to the end of
    // the line, and when the key repeats, the last line counts.
    void reads_file_lines_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("CORVANE_TEST_KEY=80\n") << QStringLiteral("80");
        QTest::newRow("no final newline") << QByteArray("A=1\nCORVANE_TEST_KEY=80") << QStringLiteral("80");
        QTest::newRow("crlf") << QByteArray("A=1\r\nCORVANE_TEST_KEY=80\r\n") << QStringLiteral("80");
        QTest::newRow("double quotes") << QByteArray("CORVANE_TEST_KEY=\"a, b\"\n") << QStringLiteral("a, b");
        QTest::newRow("single quotes") << QByteArray("CORVANE_TEST_KEY='x # y'\n") << QStringLiteral("x # y");
        QTest::newRow("spaces around") << QByteArray("CORVANE_TEST_KEY = v \n") << QStringLiteral("v");
        QTest::newRow("export prefix") << QByteArray("export CORVANE_TEST_KEY=v\n") << QStringLiteral("v");
        QTest::newRow("inline comment") << QByteArray("CORVANE_TEST_KEY=v # note\n") << QStringLiteral("v");
        QTest::newRow("hash inside value") << QByteArray("CORVANE_TEST_KEY=a#b\n") << QStringLiteral("a#b");
        // An empty value counts as found; read does not fall back to the default.
        QTest::newRow("empty value") << QByteArray("CORVANE_TEST_KEY=\n") << QString(QLatin1String(""));
        QTest::newRow("comment line ignored") << QByteArray("# CORVANE_TEST_KEY=1\n") << QStringLiteral("dflt");
        QTest::newRow("last line wins") << QByteArray("CORVANE_TEST_KEY=1\nCORVANE_TEST_KEY=2\n") << QStringLiteral("2");
        QTest::newRow("prefix key not matched") << QByteArray("CORVANE_TEST_KEY_2=1\n") << QStringLiteral("dflt");
        QTest::newRow("equals in value") << QByteArray("CORVANE_TEST_KEY=a=b\n") << QStringLiteral("a=b");
        // The three leading bytes form the byte-order mark named by the row; read has to skip
        // them, or the key on the first line would not match.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "CORVANE_TEST_KEY=bom\n") << QStringLiteral("bom");
    }
    void reads_file_lines()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        // The file is written into the folder that init made current, which is where read looks
        // for .env.
        tree_->write(QStringLiteral(".env"), file);
        QCOMPARE(ConfigStore::read(kKey, QStringLiteral("dflt")), expected);
    }

    // The environment variable outranks the file both before and after a write, and an empty
    // variable still counts as set.
    void environment_wins_even_when_empty()
    {
        tree_->write(QStringLiteral(".env"), "CORVANE_TEST_KEY=80\n");
        qputenv("CORVANE_TEST_KEY", "90");
        QCOMPARE(ConfigStore::read(kKey, QStringLiteral("95")), QStringLiteral("90"));
        // write changes only the file: read still returns the environment value, and the variable
        // itself stays 90.
        QVERIFY(ConfigStore::write(kKey, QStringLiteral("70")));
        QCOMPARE(ConfigStore::read(kKey, QStringLiteral("95")), QStringLiteral("90"));
        QCOMPARE(qgetenv("CORVANE_TEST_KEY"), QByteArray("90"));
        // Set but empty: read returns an empty string, not the file's 70 and not the default.
        qputenv("CORVANE_TEST_KEY", "");
        QCOMPARE(ConfigStore::read(kKey, QStringLiteral("95")), QString(QLatin1String("")));
    }

    // Values that must be quoted or escaped to survive a KEY=value line: empty, '#', '=', both
    // kinds of quote, backslashes, padding spaces, an embedded newline and non-ASCII text.
    void round_trip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("number") << QStringLiteral("82");
        QTest::newRow("commas and spaces") << QStringLiteral("windows, program files, appdata");
        QTest::newRow("empty") << QString();
        QTest::newRow("hash") << QStringLiteral("a # b");
        QTest::newRow("equals") << QStringLiteral("k=v");
        QTest::newRow("double quotes") << QStringLiteral("say \"hi\"");
        QTest::newRow("single quote at start") << QStringLiteral("'quoted'");
        QTest::newRow("backslashes") << QStringLiteral("C:\\Users\\me\\");
        QTest::newRow("surrounding spaces") << QStringLiteral("  padded  ");
        QTest::newRow("newline") << QStringLiteral("two\nlines");
        QTest::newRow("non-ascii") << QStringLiteral("Fotos, Über, 写真");
    }
    void round_trip()
    {
        QFETCH(QString, value);
        // Because init leaves no .env, the first write appends a new line and the second replaces
        // it, so both write paths must encode the value in a way that read turns back into the
        // same string.
        QVERIFY(ConfigStore::write(kKey, value));
        QCOMPARE(ConfigStore::read(kKey, QStringLiteral("dflt")), value);
        QVERIFY(ConfigStore::write(kKey, value)); // rewriting an existing line too
        QCOMPARE(ConfigStore::read(kKey, QStringLiteral("dflt")), value);
    }

    // Each row gives the file before and after writing 2 for the test key. Other keys, comments,
    // blank lines and their quoting stay byte for byte, and a CRLF file gets a CRLF line. A
    // missing final newline is added before an append but not when the last line is replaced.
    // Leading spaces and export stay on a replaced line while its old inline comment goes, and the
    // byte-order mark stays in front.
    void write_keeps_other_lines_byte_for_byte_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("replace in place")
            << QByteArray("# keys\nOPENAI_API_KEY=sk-abc  # mine\n\nCORVANE_TEST_KEY=1\nexport X='y'\n")
            << QByteArray("# keys\nOPENAI_API_KEY=sk-abc  # mine\n\nCORVANE_TEST_KEY=2\nexport X='y'\n");
        QTest::newRow("append") << QByteArray("OPENAI_API_KEY=sk-abc\n")
                                << QByteArray("OPENAI_API_KEY=sk-abc\nCORVANE_TEST_KEY=2\n");
        QTest::newRow("append without final newline") << QByteArray("OPENAI_API_KEY=sk-abc")
                                                      << QByteArray("OPENAI_API_KEY=sk-abc\nCORVANE_TEST_KEY=2\n");
        QTest::newRow("crlf file") << QByteArray("OPENAI_API_KEY=sk\r\nCORVANE_TEST_KEY=1\r\n")
                                   << QByteArray("OPENAI_API_KEY=sk\r\nCORVANE_TEST_KEY=2\r\n");
        QTest::newRow("crlf append") << QByteArray("OPENAI_API_KEY=sk\r\n")
                                     << QByteArray("OPENAI_API_KEY=sk\r\nCORVANE_TEST_KEY=2\r\n");
        QTest::newRow("replace last, no newline") << QByteArray("A=1\nCORVANE_TEST_KEY=1")
                                                  << QByteArray("A=1\nCORVANE_TEST_KEY=2");
        QTest::newRow("export prefix kept") << QByteArray("A=1\n  export CORVANE_TEST_KEY=1 # old\n")
                                            << QByteArray("A=1\n  export CORVANE_TEST_KEY=2\n");
        QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF" "CORVANE_TEST_KEY=1\nB=2\n")
                                              << QByteArray("\xEF\xBB\xBF" "CORVANE_TEST_KEY=2\nB=2\n");
    }
    void write_keeps_other_lines_byte_for_byte()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString env = tree_->write(QStringLiteral(".env"), before);
        QVERIFY(ConfigStore::write(kKey, QStringLiteral("2")));
        // The comparison is on raw bytes, so any re-encoding, reordering or change of line ending
        // fails the row.
        QCOMPARE(read_all(env), after);
    }

    void write_creates_missing_file_private()
    {
        QVERIFY(ConfigStore::write(kKey, QStringLiteral("v")));
        // A newly created file holds just the one line, ending in a newline.
        QCOMPARE(read_all(QStringLiteral(".env")), QByteArray("CORVANE_TEST_KEY=v\n"));
        // Only the permission for other users to read is checked: it must be off.
        const auto perms = QFile::permissions(QStringLiteral(".env"));
        QVERIFY(!(perms & QFileDevice::ReadOther));
    }

    void failed_write_leaves_file_intact()
    {
        // Root ignores directory permissions, so the write could succeed and the test would prove
        // nothing.
        if (geteuid() == 0)
            QSKIP("root can write into a read-only folder");
        const QString env = tree_->write(QStringLiteral(".env"), "OPENAI_API_KEY=sk\n");
        // The folder becomes read-and-list only for its owner, and write must then report false.
        QFile::setPermissions(tree_->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(!ConfigStore::write(kKey, QStringLiteral("2")));
        // Write permission comes back before the content check, so cleanup can still delete the
        // folder even if the comparison fails.
        QFile::setPermissions(tree_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(read_all(env), QByteArray("OPENAI_API_KEY=sk\n"));
    }

    // split_exclusions cuts at commas, trims each piece and drops empty ones, but keeps inner
    // spaces. is_true accepts "true" in any letter case and nothing else, so 1 and yes give false.
    void parsing_helpers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<bool>("is_true");
        QTest::newRow("exclusions") << QStringLiteral(" node_modules , , .git ")
                                    << QStringList{QStringLiteral("node_modules"), QStringLiteral(".git")} << false;
        QTest::newRow("inner spaces") << QStringLiteral("program files")
                                      << QStringList{QStringLiteral("program files")} << false;
        QTest::newRow("empty") << QString() << QStringList() << false;
        QTest::newRow("TRUE") << QStringLiteral("TRUE") << QStringList{QStringLiteral("TRUE")} << true;
        QTest::newRow("True") << QStringLiteral("True") << QStringList{QStringLiteral("True")} << true;
        QTest::newRow("1") << QStringLiteral("1") << QStringList{QStringLiteral("1")} << false;
        QTest::newRow("yes") << QStringLiteral("yes") << QStringList{QStringLiteral("yes")} << false;
    }
    void parsing_helpers()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, fragments);
        QFETCH(bool, is_true);
        QCOMPARE(ConfigStore::split_exclusions(value), fragments);
        QCOMPARE(ConfigStore::is_true(value), is_true);
    }

private:
    // Created by init and destroyed by cleanup; cwd_ keeps the process inside tree_'s folder for
    // the whole test.
    std::unique_ptr<TempTree> tree_;
    std::unique_ptr<ScopedCwd> cwd_;
};

// Builds a main that runs every private slot without a GUI application.
QTEST_GUILESS_MAIN(TestConfigStore)
#include "test_config_store.moc"
