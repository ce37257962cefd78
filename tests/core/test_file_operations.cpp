/*
 * Exercises the file helpers create_folder, move_file, remove_to_trash and permanent_delete
 * against real files in temporary trees. Logging is checked through LogCapture, with errors
 * filtered by the core.file_operations category. The before-claim hook from file_operations_p.h
 * lets a test create a file at a candidate name just before move_file takes it, which shows the
 * helpers never overwrite. initTestCase points HOME and XDG_DATA_HOME at a private folder before
 * any trash test runs. cleanup clears the hook after every test function so a racer from one test
 * cannot affect the next.
 */
#include "core/file_operations.h"
#include "core/file_operations_p.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// An unreadable or missing file gives an empty array, so comparing it with expected non-empty
// content fails instead of throwing.
QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QFileInfo::exists follows links, so a link whose target is gone reports false. isSymLink still
// catches it, which makes a leftover dangling link count as present.
bool entry_exists(const QString &path)
{
    QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The logging category whose critical messages the error tests count.
const QString kCategory = QStringLiteral("core.file_operations");

} // namespace

class TestFileOperations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every trash test works in a private home; the real trash is never touched.
        QVERIFY(home_.isValid());
        // Set before the first trash call. home_ belongs to the test object, so the folder lasts
        // for every test function.
        qputenv("HOME", QFile::encodeName(home_.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("data"))));
    }
    // QtTest calls this after each test function. The empty function turns the hook off again.
    void cleanup() { file_operations_detail::set_before_claim_hook({}); }

    void create_folder_makes_all_levels()
    {
        TempTree tree;
        LogCapture log;
        const QString made = create_folder(tree.path(), QStringLiteral("Photos/2023/Summer"));
        // The result is the base folder joined with every level of the relative path, all of them
        // created.
        QCOMPARE(made, tree.path(QStringLiteral("Photos/2023/Summer")));
        QVERIFY(QFileInfo(made).isDir());
        // Existing already: same path, no complaint.
        QCOMPARE(create_folder(tree.path(), QStringLiteral("Photos/2023/Summer")), made);
        QVERIFY(log.lines().isEmpty());
    }

    void create_folder_fails_on_a_file_in_the_way()
    {
        TempTree tree;
        tree.write(QStringLiteral("Photos"), "not a folder");
        LogCapture log;
        // On failure the helper returns an empty string and logs one critical message that names
        // both the relative path and the base.
        QCOMPARE(create_folder(tree.path(), QStringLiteral("Photos/2023")), QString());
        const QStringList errors = log.messages(QtCriticalMsg, kCategory);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith(
            QStringLiteral("Error creating folder Photos/2023 at %1: ").arg(tree.path())));
    }

    void move_resolves_collisions_data()
    {
        QTest::addColumn<QStringList>("taken"); // "name/" is a folder, "@name" a broken link
        QTest::addColumn<QString>("source_name");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("expected");

        QTest::newRow("into folder") << QStringList{} << u"a.txt"_s << u"out"_s << u"out/a.txt"_s;
        QTest::newRow("into folder, name taken") << QStringList{u"out/a.txt"_s} << u"a.txt"_s << u"out"_s << u"out/a_1.txt"_s;
        QTest::newRow("new name") << QStringList{} << u"a.txt"_s << u"out/b.txt"_s << u"out/b.txt"_s;
        QTest::newRow("three taken") << QStringList{u"out/photo.jpg"_s, u"out/photo_1.jpg"_s, u"out/photo_2.jpg"_s}
                                     << u"x.jpg"_s << u"out/photo.jpg"_s << u"out/photo_3.jpg"_s;
        // Numbering always starts from the first choice. photo_1_1 does not block photo_2, because
        // photo_1 is never itself numbered again.
        QTest::newRow("numbers from the first choice")
            << QStringList{u"out/photo.jpg"_s, u"out/photo_1.jpg"_s, u"out/photo_1_1.jpg"_s} << u"x.jpg"_s
            << u"out/photo.jpg"_s << u"out/photo_2.jpg"_s;
        // Only the part after the last dot counts as the suffix, so the number goes between tar
        // and gz.
        QTest::newRow("double suffix") << QStringList{u"out/archive.tar.gz"_s} << u"x"_s << u"out/archive.tar.gz"_s
                                       << u"out/archive.tar_1.gz"_s;
        QTest::newRow("dot file") << QStringList{u"out/.profile"_s} << u"x"_s << u"out/.profile"_s << u"out/.profile_1"_s;
        // Leading dots never start a suffix, so both .profile and ..cfg get the number at the end.
        QTest::newRow("dots only before") << QStringList{u"out/..cfg"_s} << u"x"_s << u"out/..cfg"_s << u"out/..cfg_1"_s;
        QTest::newRow("no suffix") << QStringList{u"out/README"_s} << u"x"_s << u"out/README"_s << u"out/README_1"_s;
        // An empty suffix after a final dot is kept, giving notes_1. rather than notes._1.
        QTest::newRow("trailing dot") << QStringList{u"out/notes."_s} << u"x"_s << u"out/notes."_s << u"out/notes_1."_s;
        QTest::newRow("suffix case kept") << QStringList{u"out/IMG.JPG"_s} << u"x"_s << u"out/IMG.JPG"_s << u"out/IMG_1.JPG"_s;
        // A folder at a numbered name blocks that number just as a file would.
        QTest::newRow("folder on a numbered name") << QStringList{u"out/a.txt"_s, u"out/a_1.txt/"_s} << u"x"_s
                                                   << u"out/a.txt"_s << u"out/a_2.txt"_s;
        // When the destination is an existing folder, the file goes inside it under its own source
        // name.
        QTest::newRow("destination is a folder") << QStringList{u"out/pic.png/"_s} << u"a.txt"_s << u"out/pic.png"_s
                                                 << u"out/pic.png/a.txt"_s;
        QTest::newRow("broken link counts as taken") << QStringList{u"@out/a.txt"_s} << u"x"_s << u"out/a.txt"_s
                                                     << u"out/a_1.txt"_s;
    }

    void move_resolves_collisions()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, source_name);
        QFETCH(QString, destination);
        QFETCH(QString, expected);

        TempTree tree;
        tree.mkdir(QStringLiteral("out"));
        // Entries are set up by their marker: a trailing slash makes a folder, a leading @ makes a
        // link to the missing path nowhere, and anything else is a file whose content names it.
        for (const QString &entry : taken) {
            if (entry.endsWith(QLatin1Char('/')))
                tree.mkdir(entry);
            else if (entry.startsWith(QLatin1Char('@')))
                QVERIFY(QFile::link(tree.path(QStringLiteral("nowhere")), tree.path(entry.mid(1))));
            else
                tree.write(entry, "taken " + entry.toUtf8());
        }
        const QString source = tree.write(QStringLiteral("in/") + source_name, "moving");

        LogCapture log;
        QVERIFY(move_file(source, tree.path(destination)));
        QVERIFY(log.lines().isEmpty());
        QVERIFY(!entry_exists(source));
        QCOMPARE(read_all(tree.path(expected)), QByteArray("moving"));
        // Each regular file that was already in place must keep its original content.
        for (const QString &entry : taken) {
            if (!entry.endsWith(QLatin1Char('/')) && !entry.startsWith(QLatin1Char('@')))
                QCOMPARE(read_all(tree.path(entry)), "taken " + entry.toUtf8());
        }
    }

    void move_onto_itself_takes_a_number()
    {
        TempTree tree;
        const QString source = tree.write(QStringLiteral("photo.jpg"), "pixels");
        // The source's own name counts as taken, so moving a file onto itself renames it to
        // photo_1.jpg.
        QVERIFY(move_file(source, source));
        QVERIFY(!QFile::exists(source));
        QCOMPARE(read_all(tree.path(QStringLiteral("photo_1.jpg"))), QByteArray("pixels"));
    }

    void move_fails_without_harm_data()
    {
        QTest::addColumn<bool>("source_exists");
        QTest::addColumn<QString>("destination");
        // move_file does not create missing parent folders, so this row must fail.
        QTest::newRow("missing parent folder") << true << u"missing/b.txt"_s;
        QTest::newRow("missing source") << false << u"b.txt"_s;
    }

    void move_fails_without_harm()
    {
        QFETCH(bool, source_exists);
        QFETCH(QString, destination);
        TempTree tree;
        const QString source = tree.path(QStringLiteral("a.txt"));
        if (source_exists)
            tree.write(QStringLiteral("a.txt"), "keep me");
        const QString target = tree.path(destination);

        LogCapture log;
        QVERIFY(!move_file(source, target));
        const QStringList errors = log.messages(QtCriticalMsg, kCategory);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Error moving file %1 to %2: ").arg(source, target)),
                 qPrintable(errors.first()));
        // Failure must leave nothing at the target and, where a source existed, leave it
        // unchanged.
        QVERIFY(!QFile::exists(target));
        if (source_exists)
            QCOMPARE(read_all(source), QByteArray("keep me"));
    }

    // A file that appears at the chosen name between the check and the move is never replaced.
    void move_never_overwrites_a_file_created_meanwhile()
    {
        TempTree tree;
        const QString source = tree.write(QStringLiteral("in/photo.jpg"), "mine");
        const QString racer = tree.path(QStringLiteral("out/photo.jpg"));
        tree.mkdir(QStringLiteral("out"));
        // Called with each name the move is about to claim. The first time out/photo.jpg comes up,
        // another file appears there, so the move must fall back to photo_1.jpg.
        file_operations_detail::set_before_claim_hook([&](const QString &candidate) {
            if (candidate == racer && !QFile::exists(racer))
                tree.write(QStringLiteral("out/photo.jpg"), "someone else's");
        });
        QVERIFY(move_file(source, tree.path(QStringLiteral("out"))));
        QCOMPARE(read_all(racer), QByteArray("someone else's"));
        QCOMPARE(read_all(tree.path(QStringLiteral("out/photo_1.jpg"))), QByteArray("mine"));
        QVERIFY(!QFile::exists(source));
    }

    void move_across_volumes_copies_then_removes()
    {
        QTemporaryDir shm(QStringLiteral("/dev/shm/corvane-test-XXXXXX"));
        TempTree tree;
        if (!shm.isValid())
            QSKIP("no /dev/shm");
        struct stat a, b;
        QVERIFY(::stat(QFile::encodeName(shm.path()).constData(), &a) == 0);
        QVERIFY(::stat(QFile::encodeName(tree.path()).constData(), &b) == 0);
        // When both paths are on one device, a rename would succeed and the copy path would never
        // run.
        if (a.st_dev == b.st_dev)
            QSKIP("/dev/shm and the temporary folder share a volume here");

        // Larger than one copy block, with an odd tail.
        QByteArray content(3 * 1024 * 1024 + 17, '\0');
        // Byte i is the low byte of i*31 + i/7, so the content does not repeat from block to
        // block, and a misplaced or duplicated block changes the comparison.
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 31 + i / 7);
        const QString source = shm.filePath(QStringLiteral("clip.mp4"));
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // This gives owner read-write and group read, which is 0640. The copy must carry it over.
        QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadGroup));
        const QDateTime mtime = QDateTime::fromSecsSinceEpoch(1262304000); // 2010-01-01
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(mtime, QFileDevice::FileModificationTime));
        }
        // The first choice is taken, and the next name appears while the move runs.
        tree.write(QStringLiteral("out/clip.mp4"), "old");
        const QString racer = tree.path(QStringLiteral("out/clip_1.mp4"));
        file_operations_detail::set_before_claim_hook([&](const QString &candidate) {
            if (candidate == racer && !QFile::exists(racer))
                tree.write(QStringLiteral("out/clip_1.mp4"), "racer");
        });

        QVERIFY(move_file(source, tree.path(QStringLiteral("out"))));
        QVERIFY(!QFile::exists(source));
        QCOMPARE(read_all(tree.path(QStringLiteral("out/clip.mp4"))), QByteArray("old"));
        QCOMPARE(read_all(racer), QByteArray("racer"));
        const QString moved = tree.path(QStringLiteral("out/clip_2.mp4"));
        QVERIFY(read_all(moved) == content);
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(moved).constData(), &st) == 0);
        // Masking with 07777 drops the file-type bits, leaving only permission bits to compare
        // with 0640.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        // The modification time must survive the cross-volume copy, not become the time of the
        // copy.
        QCOMPARE(QFileInfo(moved).lastModified(), mtime);
    }

    // /proc/self/mem is a regular file on another volume whose first read fails: the move
    // must remove its partial copy and report the failure.
    void failed_copy_leaves_no_partial_file()
    {
        TempTree tree;
        const QString source = QStringLiteral("/proc/self/mem");
        if (!QFileInfo(source).isFile())
            QSKIP("no /proc/self/mem here");
        LogCapture log;
        QVERIFY(!move_file(source, tree.path()));
        QCOMPARE(log.messages(QtCriticalMsg, kCategory).size(), 1);
        // Hidden entries are listed too, so a dot-named temporary copy left behind would also fail
        // the test.
        QVERIFY(QDir(tree.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    void trash_moves_into_the_home_trash()
    {
        TempTree tree;
        const QString file = tree.write(QStringLiteral("dup.jpg"), "copy");
        LogCapture log;
        QVERIFY(remove_to_trash(file));
        QVERIFY(!QFile::exists(file));
        // Trash lives under the data home in files/ and info/ as the freedesktop trash layout has
        // it, so the redirect from initTestCase keeps it inside the private folder.
        const QString trash = home_.filePath(QStringLiteral("data/Trash"));
        QCOMPARE(read_all(trash + QStringLiteral("/files/dup.jpg")), QByteArray("copy"));
        QVERIFY(QFile::exists(trash + QStringLiteral("/info/dup.jpg.trashinfo")));
        QVERIFY(log.lines().isEmpty());
    }

    // Qt drops the file into ./files of the working directory when the data folder is missing.
    void trash_without_a_data_folder_still_reaches_the_trash()
    {
        QTemporaryDir home;
        TempTree work;
        const QString file = work.write(QStringLiteral("dup.jpg"), "copy");
        // The environment is saved and restored before any check, because a failing QVERIFY
        // returns early and would otherwise leave HOME pointing at a folder about to be deleted.
        const QByteArray saved_home = qgetenv("HOME");
        const QByteArray saved_data = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_DATA_HOME");
        bool ok = false;
        {
            // ScopedCwd makes work the current folder only for this block, so a stray relative
            // files folder would appear inside work.
            ScopedCwd cwd(work.path());
            ok = remove_to_trash(file);
        }
        qputenv("HOME", saved_home);
        qputenv("XDG_DATA_HOME", saved_data);

        QVERIFY(ok);
        // No files folder may appear in the working folder. The file must end up in the default
        // data home under the temporary HOME.
        QVERIFY(!QFile::exists(work.path(QStringLiteral("files"))));
        QCOMPARE(read_all(home.filePath(QStringLiteral(".local/share/Trash/files/dup.jpg"))), QByteArray("copy"));
    }

    void delete_removes_files_and_links_only()
    {
        TempTree tree;
        const QString file = tree.write(QStringLiteral("a.txt"), "x");
        const QString target = tree.write(QStringLiteral("target.txt"), "kept");
        const QString link = tree.path(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(target, link));
        const QString folder = tree.mkdir(QStringLiteral("folder"));

        LogCapture log;
        QVERIFY(permanent_delete(file));
        QVERIFY(!QFile::exists(file));
        QVERIFY(permanent_delete(link));
        // The link itself is removed while its target is left untouched.
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(read_all(target), QByteArray("kept"));
        QVERIFY(log.lines().isEmpty());

        // A folder is refused: the call returns false, the folder stays and exactly one error is
        // logged.
        QVERIFY(!permanent_delete(folder));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(log.messages(QtCriticalMsg, kCategory),
                 QStringList{QStringLiteral("Error deleting file %1: Is a directory").arg(folder)});
    }

    void missing_paths_are_false_and_silent()
    {
        TempTree tree;
        const QString missing = tree.path(QStringLiteral("gone.jpg"));
        LogCapture log;
        // A missing path makes both helpers return false without logging anything.
        QVERIFY(!remove_to_trash(missing));
        QVERIFY(!permanent_delete(missing));
        QVERIFY(log.lines().isEmpty());
    }

private:
    // The private home for the trash tests, removed together with the test object.
    QTemporaryDir home_;
};

QTEST_GUILESS_MAIN(TestFileOperations)
#include "test_file_operations.moc"
