/*
 * Exercises rules_planner::make_plan, which turns a JSON array of file entries into a JSON array
 * of plan items, each holding original_path, proposed_destination and reason. Data-driven cases
 * check where each kind of entry lands and that names coming from the client cannot lead out of
 * the destination tree. Further cases check the numbering of clashing destinations, the skipping
 * of files already in place when a base path is given, the dropping of unusable entries, and that
 * non-ASCII names pass through. plan_one wraps a single entry so most rows can be checked on their
 * own.
 */
#include "service/rules_planner.h"

#include <QRegularExpression>
#include <QTest>

using nlohmann::json;

class TestRulesPlanner : public QObject {
    Q_OBJECT

private:
    // Gives back the plan's only item, or a null json when the planner dropped the entry or
    // produced more than one item, so callers can detect a drop with is_object().
    static json plan_one(const json &entry)
    {
        const json plan = rules_planner::make_plan(json::array({entry}));
        return plan.size() == 1 ? plan[0] : json();
    }

private slots:
    // Columns: entry is raw JSON text, destination is the exact relative path expected, and
    // reason_part is a substring the reason must contain. Image rows show that DateTimeOriginal is
    // read in EXIF colon form or ISO form with a zone, and that the file is renamed to its capture
    // time with a lowercase extension under Images/year/"MM Month".
    void destination_by_kind_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("reason_part");

        QTest::newRow("image, EXIF date and time")
            << QByteArray(R"({"path": "/p/IMG_0042.JPG", "type": "image", "extension": ".jpg",
                              "DateTimeOriginal": "2023:03:14 10:22:05"})")
            << QStringLiteral("Images/2023/03 March/2023-03-14 10.22.05.jpg") << QStringLiteral("14 March 2023 at 10:22:05");
        QTest::newRow("image, ISO date with zone")
            << QByteArray(R"({"path": "/p/a.heic", "type": "image", "extension": ".heic",
                              "DateTimeOriginal": "2021-12-01T07:05:00+01:00"})")
            << QStringLiteral("Images/2021/12 December/2021-12-01 07.05.00.heic") << QStringLiteral("1 December 2021");
        // 29 February 2020 is a real leap day, so it is accepted; with no time part, the new name
        // holds only the date.
        QTest::newRow("image, date only")
            << QByteArray(R"({"path": "/p/a.png", "type": "image", "extension": ".png",
                              "DateTimeOriginal": "2020:02:29"})")
            << QStringLiteral("Images/2020/02 February/2020-02-29.png") << QStringLiteral("capture date");
        // An all-zero date and the impossible 30 February both fall back to Images/Undated,
        // keeping the original file name.
        QTest::newRow("image, placeholder date")
            << QByteArray(R"({"path": "/p/scan.jpg", "type": "image", "extension": ".jpg",
                              "DateTimeOriginal": "0000:00:00 00:00:00"})")
            << QStringLiteral("Images/Undated/scan.jpg") << QStringLiteral("without a capture date");
        QTest::newRow("image, impossible day")
            << QByteArray(R"({"path": "/p/scan.jpg", "type": "image", "extension": ".jpg",
                              "DateTimeOriginal": "2023:02:30 10:00:00"})")
            << QStringLiteral("Images/Undated/scan.jpg") << QStringLiteral("without a capture date");
        // A Windows path with backslashes still yields just the last component, Cat.webp, as the
        // name.
        QTest::newRow("image, no date")
            << QByteArray(R"({"path": "C:\\Users\\me\\Pictures\\Cat.webp", "type": "image",
                              "extension": ".webp"})")
            << QStringLiteral("Images/Undated/Cat.webp") << QStringLiteral("without a capture date");
        QTest::newRow("pdf") << QByteArray(R"({"path": "/p/bill.pdf", "type": "document",
                                               "extension": ".pdf", "summary": "x"})")
                             << QStringLiteral("Documents/PDF/bill.pdf") << QStringLiteral("PDF document");
        QTest::newRow("docx") << QByteArray(R"({"path": "/p/cv.docx", "type": "document",
                                                "extension": ".docx"})")
                              << QStringLiteral("Documents/Word/cv.docx") << QStringLiteral("Word");
        QTest::newRow("csv") << QByteArray(R"({"path": "/p/t.csv", "type": "document",
                                               "extension": ".csv"})")
                             << QStringLiteral("Documents/Spreadsheets/t.csv") << QStringLiteral("Spreadsheet");
        QTest::newRow("pptx") << QByteArray(R"({"path": "/p/s.pptx", "type": "document",
                                                "extension": ".pptx"})")
                              << QStringLiteral("Documents/Presentations/s.pptx") << QStringLiteral("Presentation");
        QTest::newRow("markdown") << QByteArray(R"({"path": "/p/notes.md", "type": "document",
                                                    "extension": ".md"})")
                                  << QStringLiteral("Documents/Text/notes.md") << QStringLiteral("Text");
        QTest::newRow("document of another kind")
            << QByteArray(R"({"path": "/p/x.weird", "type": "document", "extension": ".weird"})")
            << QStringLiteral("Documents/Other/x.weird") << QStringLiteral("Document");
        QTest::newRow("video") << QByteArray(R"({"path": "/p/clip.MOV", "type": "video",
                                                 "extension": ".mov"})")
                               << QStringLiteral("Videos/clip.MOV") << QStringLiteral("Video");
        // The type is "unknown", yet .mp3 goes to Audio, so the extension decides here rather than
        // the type.
        QTest::newRow("audio") << QByteArray(R"({"path": "/p/song.mp3", "type": "unknown",
                                                 "extension": ".mp3"})")
                               << QStringLiteral("Audio/song.mp3") << QStringLiteral("Audio");
        // An unrecognized extension becomes an Other subfolder named after it in capitals without
        // the dot: ".stl" gives Other/STL.
        QTest::newRow("unknown extension")
            << QByteArray(R"({"path": "/p/model.stl", "type": "unknown", "extension": ".stl"})")
            << QStringLiteral("Other/STL/model.stl") << QStringLiteral("STL file");
        QTest::newRow("no extension")
            << QByteArray(R"({"path": "/p/README", "type": "unknown", "extension": ""})")
            << QStringLiteral("Other/No extension/README") << QStringLiteral("without an extension");
        // With neither type nor extension given, the .zip in the path alone is enough to choose
        // Archives.
        QTest::newRow("missing type and extension")
            << QByteArray(R"({"path": "/p/data.zip"})") << QStringLiteral("Archives/data.zip") << QStringLiteral("Archive");
    }

    // Parses the row, plans it alone, and checks that original_path echoes the input path
    // verbatim, that the destination matches exactly, and that the reason contains the expected
    // part; QVERIFY2 prints the whole reason on failure.
    void destination_by_kind()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, destination);
        QFETCH(QString, reason_part);
        const json input = json::parse(entry.toStdString());
        const json item = plan_one(input);
        QVERIFY(item.is_object());
        QVERIFY(item.at("original_path") == input.at("path"));
        QCOMPARE(QString::fromStdString(item.at("proposed_destination")), destination);
        const QString reason = QString::fromStdString(item.at("reason"));
        QVERIFY2(reason.contains(reason_part), qPrintable(reason));
    }

    // Names and extensions come from the client; none of them may lead a file out of
    // the base folder or produce a name a file system refuses.
    void unsafe_names_stay_inside_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("destination");

        // A file named ".." has no usable name, so it becomes "unnamed".
        QTest::newRow("dot-dot name")
            << QByteArray(R"({"path": "/p/..", "type": "video", "extension": ""})")
            << QStringLiteral("Videos/unnamed");
        // A Windows device name gets an underscore in front: nul.txt becomes _nul.txt.
        QTest::newRow("reserved device name")
            << QByteArray(R"({"path": "C:\\x\\nul.txt", "type": "document", "extension": ".txt"})")
            << QStringLiteral("Documents/Text/_nul.txt");
        // Each of ':', '*' and '?' becomes '_', then trailing dots and blanks go: "a:b*c?.mp4. . "
        // gives "a_b_c_.mp4".
        QTest::newRow("forbidden characters and trailing dots")
            << QByteArray(R"({"path": "/p/a:b*c?.mp4. . ", "type": "video", "extension": ".mp4"})")
            << QStringLiteral("Videos/a_b_c_.mp4");
        QTest::newRow("control character")
            << QByteArray("{\"path\": \"/p/a\\u0001b.mp4\", \"type\": \"video\"}")
            << QStringLiteral("Videos/a_b.mp4");
        // The climbing extension is ignored; the name still ends in .jpg, the extension seen in
        // the path.
        QTest::newRow("extension that climbs")
            << QByteArray(R"({"path": "/p/cat.jpg", "type": "image",
                              "extension": "/../../etc/passwd",
                              "DateTimeOriginal": "2022:01:02 03:04:05"})")
            << QStringLiteral("Images/2022/01 January/2022-01-02 03.04.05.jpg");
        // "./../a" is not turned into an Other subfolder; the file is treated as having no
        // extension.
        QTest::newRow("unknown extension with a separator")
            << QByteArray(R"({"path": "/p/x", "type": "unknown", "extension": "./../a"})")
            << QStringLiteral("Other/No extension/x");
    }

    // Besides the exact match, checks the containment rules for every row: relative, forward
    // slashes only, and no ".." segment.
    void unsafe_names_stay_inside()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, destination);
        const json item = plan_one(json::parse(entry.toStdString()));
        QVERIFY(item.is_object());
        const QString got = QString::fromStdString(item.at("proposed_destination"));
        QCOMPARE(got, destination);
        QVERIFY(!got.startsWith(u'/'));
        QVERIFY(!got.contains(u'\\'));
        QVERIFY(!got.split(u'/').contains(QStringLiteral("..")));
    }

    // Clashing destinations are numbered in input order: the first keeps the plain name, later
    // ones get " (2)", " (3)" before the extension. Report.pdf and report.pdf count as one
    // destination, so the clash test ignores case while each file keeps its own casing; a name
    // without an extension gets the number at its end.
    void same_destination_is_numbered()
    {
        const json files = json::parse(R"([
            {"path": "/a/IMG_1.jpg", "type": "image", "extension": ".jpg", "DateTimeOriginal": "2023:05:01 12:00:00"},
            {"path": "/b/IMG_2.jpg", "type": "image", "extension": ".jpg", "DateTimeOriginal": "2023:05:01 12:00:00"},
            {"path": "/a/Report.pdf", "type": "document", "extension": ".pdf"},
            {"path": "/b/report.pdf", "type": "document", "extension": ".pdf"},
            {"path": "/c/report.pdf", "type": "document", "extension": ".pdf"},
            {"path": "/c/Makefile", "type": "unknown", "extension": ""},
            {"path": "/d/Makefile", "type": "unknown", "extension": ""}
        ])");
        const json plan = rules_planner::make_plan(files);
        QStringList destinations;
        for (const json &item : plan)
            destinations << QString::fromStdString(item.at("proposed_destination"));
        QCOMPARE(destinations, (QStringList{
                                   QStringLiteral("Images/2023/05 May/2023-05-01 12.00.00.jpg"),
                                   QStringLiteral("Images/2023/05 May/2023-05-01 12.00.00 (2).jpg"),
                                   QStringLiteral("Documents/PDF/Report.pdf"),
                                   QStringLiteral("Documents/PDF/report (2).pdf"),
                                   QStringLiteral("Documents/PDF/report (3).pdf"),
                                   QStringLiteral("Other/No extension/Makefile"),
                                   QStringLiteral("Other/No extension/Makefile (2)"),
                               }));
    }

    // Organizing an organized folder again proposes nothing, and a file in place keeps its
    // name from newcomers.
    void files_in_place_are_left_out_data()
    {
        // The same base in three spellings: a trailing separator must not change the result, and
        // backslash paths must be recognized as lying under the base.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("separator");
        QTest::newRow("POSIX") << QStringLiteral("/home/u/mess") << QStringLiteral("/");
        QTest::newRow("POSIX, trailing separator") << QStringLiteral("/home/u/mess/") << QStringLiteral("/");
        QTest::newRow("Windows") << QStringLiteral("C:\\Users\\u\\Mess") << QStringLiteral("\\");
    }

    void files_in_place_are_left_out()
    {
        QFETCH(QString, base);
        QFETCH(QString, separator);
        // Drops one trailing separator so that at() never doubles it; make_plan still gets the
        // unmodified base.
        const QString root = base.endsWith(separator) ? base.chopped(1) : base;
        // Builds an absolute path under root from a forward-slash relative path, converted to the
        // row's separator.
        const auto at = [&](const QString &relative) {
            const QString path = root + separator + QString(relative).replace(u'/', separator);
            return path.toStdString();
        };
        const json photo = {{"type", "image"}, {"extension", ".jpg"}, {"DateTimeOriginal", "2023:05:01 12:00:00"}};
        json files = json::array();
        json incoming = photo;
        incoming["path"] = at(QStringLiteral("new/IMG_9.jpg"));
        files.push_back(incoming);
        json in_place = photo;
        // in_place already sits where the incoming photo would go, and numbered sits at the " (2)"
        // variant of that name.
        in_place["path"] = at(QStringLiteral("Images/2023/05 May/2023-05-01 12.00.00.jpg"));
        files.push_back(in_place);
        json numbered = photo;
        numbered["path"] = at(QStringLiteral("Images/2023/05 May/2023-05-01 12.00.00 (2).jpg"));
        files.push_back(numbered);
        // Documents/PDF/a.pdf is in place; Documents/a.pdf is not, and its natural destination is
        // already taken by the first.
        files.push_back(json{{"path", at(QStringLiteral("Documents/PDF/a.pdf"))}, {"type", "document"}, {"extension", ".pdf"}});
        files.push_back(json{{"path", at(QStringLiteral("Documents/a.pdf"))}, {"type", "document"}, {"extension", ".pdf"}});

        // Entries 1, 2 and 3 are in place and left out, so two items remain. The incoming photo
        // finds both the plain name and " (2)" held by files in place and gets " (3)"; files[4]
        // gets " (2)".
        const json plan = rules_planner::make_plan(files, base.toStdString());
        QCOMPARE(plan.size(), size_t(2));
        QVERIFY(plan[0].at("original_path") == files[0].at("path"));
        QCOMPARE(QString::fromStdString(plan[0].at("proposed_destination")),
                 QStringLiteral("Images/2023/05 May/2023-05-01 12.00.00 (3).jpg"));
        QVERIFY(plan[1].at("original_path") == files[4].at("path"));
        QCOMPARE(QString::fromStdString(plan[1].at("proposed_destination")),
                 QStringLiteral("Documents/PDF/a (2).pdf"));
    }

    // A non-object entry, a missing, empty or non-string path, and "/" (no file name) are each
    // dropped without failing the call; only the last entry survives.
    void unusable_entries_are_left_out()
    {
        const json files = json::parse(R"([
            "not an object", 7, null,
            {"type": "video"},
            {"path": "", "type": "video"},
            {"path": 12, "type": "video"},
            {"path": "/", "type": "video"},
            {"path": "/p/kept.mp4", "type": "video", "extension": ".mp4"}
        ])");
        const json plan = rules_planner::make_plan(files);
        QCOMPARE(plan.size(), size_t(1));
        QVERIFY(plan[0].at("original_path") == json("/p/kept.mp4"));
        // A JSON object instead of an array gives an empty result, and an empty array still gives
        // an array.
        QVERIFY(rules_planner::make_plan(json::object()).empty());
        QVERIFY(rules_planner::make_plan(json::array()).is_array());
    }

    // The name sanitizing leaves letters such as ü, ß and CJK characters as they are.
    void non_ascii_names_are_kept()
    {
        const json item = plan_one({{"path", "/p/Zürich Straße 東京.txt"},
                                    {"type", "document"},
                                    {"extension", ".txt"}});
        QCOMPARE(QString::fromStdString(item.at("proposed_destination")),
                 QStringLiteral("Documents/Text/Zürich Straße 東京.txt"));
    }
};

// Runs the tests without a GUI; the .moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestRulesPlanner)
#include "test_rules_planner.moc"
