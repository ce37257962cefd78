// The building blocks of the Duplicate Finder: size texts, duplicate cards, tiles, chips
// and the thumbnail decoder.
#include "support/temp_tree.h"
#include "ui/duplicate_cards.h"
#include "ui/duplicate_thumbnails.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a shared FileInfo with only the fields the cards read. The filename is the text after the
// last '/', so "/t/a.bin" gives "a.bin". When best is left as nullopt the record has no keep
// decision, and the card starts unkept.
FileInfoPtr record(const QString &path, const QString &type, const QString &ext, qint64 size,
                   std::optional<bool> best = std::nullopt)
{
    auto f = std::make_shared<FileInfo>();
    f->path = path;
    f->filename = path.section(QLatin1Char('/'), -1);
    f->type = type;
    f->extension = ext;
    f->size_bytes = size;
    f->is_best = best;
    return f;
}

} // namespace

// Each test builds its widgets directly and reads their public child labels, so no window has to
// be shown unless a test checks visibility or focus.
class TestDuplicateWidgets : public QObject {
    Q_OBJECT
private slots:
    void card_size_text_data();
    void card_size_text();
    void space_text_data();
    void space_text();
    void kind_label_data();
    void kind_label();
    void card_starts_from_record();
    void left_click_toggles_and_writes_record();
    void set_selected_is_silent();
    void names_are_plain_and_elided();
    void undecodable_image_says_no_preview();
    void stat_tile_texts();
    void filter_chip_text_and_look();
    void thumbnail_fits_box_keeping_aspect();
};

// The expected texts fit KB = bytes / 1048576 × 1000, rounded half to even, below 1 MiB. For
// example, 524288 bytes is 0.5 MiB, which shows as "500 KB", and 65536 bytes gives 62.5, which
// shows as "62". From 1 MiB up the text is MiB with two decimals, so 1179648 bytes is 1.125, which
// shows as "1.12".
void TestDuplicateWidgets::card_size_text_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0 KB");
    QTest::newRow("1000 bytes") << qint64(1000) << QStringLiteral("1 KB");
    QTest::newRow("512 KiB") << qint64(524288) << QStringLiteral("500 KB");
    QTest::newRow("just under 1 MiB") << qint64(1048575) << QStringLiteral("1000 KB");
    QTest::newRow("1 MiB") << qint64(1048576) << QStringLiteral("1.00 MB");
    QTest::newRow("2.5 MiB") << qint64(2621440) << QStringLiteral("2.50 MB");
    QTest::newRow("62.5 halves to even") << qint64(65536) << QStringLiteral("62 KB");
    QTest::newRow("1.125 halves to even") << qint64(1179648) << QStringLiteral("1.12 MB");
    QTest::newRow("1.375 halves to even") << qint64(1441792) << QStringLiteral("1.38 MB");
    // The multiplication is done in qint64, and 5 GiB is 5120 MiB. The unit stays MB and does not
    // move up to GB.
    QTest::newRow("large") << qint64(5) * 1024 * 1048576 << QStringLiteral("5120.00 MB");
}

// Checks the free function and the card's size label against the same row, so the label must use
// the same formatting.
void TestDuplicateWidgets::card_size_text()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(format_card_size(bytes), text);
    DuplicateCard card(record(QStringLiteral("/t/a.bin"), QStringLiteral("unknown"), QStringLiteral(".bin"), bytes));
    QCOMPARE(card.size_lbl->text(), text);
}

// format_space returns the number and the unit apart and keeps one decimal for MB. 1310720 bytes
// is 1.25 MiB, and half to even gives "1.2". Below 1 MiB the KB number is whole, as in the card
// texts.
void TestDuplicateWidgets::space_text_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("unit");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0") << QStringLiteral("KB");
    QTest::newRow("just under 1 MiB") << qint64(1048575) << QStringLiteral("1000") << QStringLiteral("KB");
    QTest::newRow("1 MiB") << qint64(1048576) << QStringLiteral("1.0") << QStringLiteral("MB");
    QTest::newRow("1.25 halves to even") << qint64(1310720) << QStringLiteral("1.2") << QStringLiteral("MB");
    QTest::newRow("3 MiB") << qint64(3145728) << QStringLiteral("3.0") << QStringLiteral("MB");
}

void TestDuplicateWidgets::space_text()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, number);
    QFETCH(QString, unit);
    const auto [n, u] = format_space(bytes);
    QCOMPARE(n, number);
    QCOMPARE(u, unit);
}

// Documents and unknown types show a page glyph and the upper-cased extension. With no extension
// only the glyph and its two spaces remain. Video shows the word VIDEO instead of the extension.
void TestDuplicateWidgets::kind_label_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("text");
    QTest::newRow("docx") << QStringLiteral("document") << QStringLiteral(".docx") << QStringLiteral("📄  .DOCX");
    QTest::newRow("unknown") << QStringLiteral("unknown") << QStringLiteral(".bak") << QStringLiteral("📄  .BAK");
    QTest::newRow("no extension") << QStringLiteral("unknown") << QString() << QStringLiteral("📄  ");
    QTest::newRow("video") << QStringLiteral("video") << QStringLiteral(".mp4") << QStringLiteral("▶  VIDEO");
}

// Besides the label text, this pins the fixed card size and the 186×118 thumbnail area for every
// kind.
void TestDuplicateWidgets::kind_label()
{
    QFETCH(QString, type);
    QFETCH(QString, ext);
    QFETCH(QString, text);
    DuplicateCard card(record(QStringLiteral("/t/f") + ext, type, ext, 10));
    QCOMPARE(card.thumb->text(), text);
    QCOMPARE(card.size(), QSize(DuplicateCard::CARD_W, DuplicateCard::CARD_H));
    QCOMPARE(card.thumb->size(), QSize(186, 118));
}

// Both cards are shown so that isVisible reflects their own visibility flags. A kept card has its
// checkbox checked but hidden behind the badge, and only the kept card's style sheet carries the
// highlight border colour.
void TestDuplicateWidgets::card_starts_from_record()
{
    DuplicateCard kept(record(QStringLiteral("/t/a.txt"), QStringLiteral("document"), QStringLiteral(".txt"), 1, true));
    DuplicateCard plain(record(QStringLiteral("/t/b.txt"), QStringLiteral("document"), QStringLiteral(".txt"), 1));
    kept.show();
    plain.show();
    QVERIFY(kept.is_kept());
    QVERIFY(kept.keep_badge->isVisible());
    QVERIFY(kept.keep_checkbox->isChecked());
    QVERIFY(!kept.keep_checkbox->isVisible());
    QVERIFY(kept.styleSheet().contains(QStringLiteral("rgba(158,199,255,0.4)")));
    QVERIFY(!plain.is_kept());
    QVERIFY(!plain.keep_badge->isVisible());
    QVERIFY(!plain.keep_checkbox->isChecked());
    QVERIFY(!plain.styleSheet().contains(QStringLiteral("rgba(158,199,255,0.4)")));
}

// The card and the test hold the same shared record, so a click that writes is_best is visible
// through info. A right click must be ignored. Each left click flips the state and emits
// selection_changed once, carrying the new value.
void TestDuplicateWidgets::left_click_toggles_and_writes_record()
{
    auto info = record(QStringLiteral("/t/a.txt"), QStringLiteral("document"), QStringLiteral(".txt"), 1, true);
    DuplicateCard card(info);
    card.show();
    QSignalSpy spy(&card, &DuplicateCard::selection_changed);

    QTest::mouseClick(&card, Qt::RightButton);
    QCOMPARE(spy.count(), 0);
    QVERIFY(card.is_kept());

    QTest::mouseClick(&card, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QVERIFY(!card.keep_badge->isVisible());
    QVERIFY(!card.keep_checkbox->isChecked());
    QCOMPARE(info->is_best, std::optional<bool>(false));

    QTest::mouseClick(&card, Qt::LeftButton);
    QCOMPARE(spy.at(1).at(0).toBool(), true);
    QCOMPARE(info->is_best, std::optional<bool>(true));
}

// set_selected changes the state and the record but emits neither the card's signal nor the
// checkbox's toggled signal. Calling it a second time with the same value is also silent.
void TestDuplicateWidgets::set_selected_is_silent()
{
    auto info = record(QStringLiteral("/t/a.txt"), QStringLiteral("document"), QStringLiteral(".txt"), 1);
    DuplicateCard card(info);
    QSignalSpy spy(&card, &DuplicateCard::selection_changed);
    QSignalSpy box(card.keep_checkbox, &QCheckBox::toggled);
    card.set_selected(true);
    card.set_selected(true);
    QVERIFY(card.is_kept());
    QVERIFY(card.keep_checkbox->isChecked());
    QCOMPARE(info->is_best, std::optional<bool>(true));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.count(), 0);
}

// The name contains tag and entity text. Plain-text labels must show it literally rather than
// render it.
void TestDuplicateWidgets::names_are_plain_and_elided()
{
    const QString tagged = QStringLiteral("/t/<b>x<i>&amp;.jpg");
    DuplicateCard card(record(tagged, QStringLiteral("document"), QStringLiteral(".jpg"), 1));
    QCOMPARE(card.fname_lbl->text(), QStringLiteral("<b>x<i>&amp;.jpg"));
    QCOMPARE(card.fname_lbl->textFormat(), Qt::PlainText);
    QCOMPARE(card.path_lbl->textFormat(), Qt::PlainText);
    // The tooltip is rich text holding the escaped path, so the tags show as characters.
    QVERIFY(card.path_lbl->toolTip().contains(QStringLiteral("&lt;b&gt;x&lt;i&gt;&amp;amp;.jpg")));

    // The 80-character name is cut at the end, so it keeps its start. The path is cut at the
    // front, so it keeps the file name. Both use U+2026, and the path fits the 186-pixel thumbnail
    // width.
    const QString long_name = QString(80, QLatin1Char('n')) + QStringLiteral(".txt");
    const QString long_path = QStringLiteral("/very/long/") + QString(60, QLatin1Char('d')) + QLatin1Char('/') + long_name;
    DuplicateCard lengthy(record(long_path, QStringLiteral("document"), QStringLiteral(".txt"), 1));
    QVERIFY(lengthy.fname_lbl->text().endsWith(QChar(0x2026)));
    QVERIFY(lengthy.fname_lbl->text().startsWith(QStringLiteral("nnn")));
    QVERIFY(lengthy.path_lbl->text().startsWith(QChar(0x2026)));
    QVERIFY(lengthy.path_lbl->text().endsWith(QStringLiteral("n.txt")));
    QVERIFY(lengthy.path_lbl->fontMetrics().horizontalAdvance(lengthy.path_lbl->text()) <= 186);
    QVERIFY(lengthy.path_lbl->toolTip().contains(long_path));
}

// The file holds text with a .jpg name, so decoding fails. The card starts with an empty thumbnail
// text, and the loader's idle signal marks that the request has been answered, which the test
// waits for for up to 5 seconds.
void TestDuplicateWidgets::undecodable_image_says_no_preview()
{
    TempTree tree;
    const QString bad = tree.write(QStringLiteral("broken.jpg"), QByteArray("not a picture"));
    DuplicateCard card(record(bad, QStringLiteral("image"), QStringLiteral(".jpg"), 13));
    QCOMPARE(card.thumb->text(), QString()); // filled in when the decoder answers
    ThumbnailLoader loader;
    QSignalSpy idle(&loader, &ThumbnailLoader::idle);
    loader.request(&card);
    QVERIFY(idle.wait(5000));
    QCOMPARE(card.thumb->text(), QStringLiteral("No preview"));
}

// The caption is upper-cased, and the value starts as an em dash until set_value is called.
// Calling set_value without a sub text clears the earlier sub text.
void TestDuplicateWidgets::stat_tile_texts()
{
    StatTile tile(QStringLiteral("Files Scanned"));
    QCOMPARE(tile.label_lbl->text(), QStringLiteral("FILES SCANNED"));
    QCOMPARE(tile.value_lbl->text(), QStringLiteral("—"));
    QCOMPARE(tile.sub_lbl->text(), QString());
    QCOMPARE(tile.height(), 90);
    tile.set_value(QStringLiteral("12"), QStringLiteral("Across 3 duplicate groups"));
    QCOMPARE(tile.value_lbl->text(), QStringLiteral("12"));
    QCOMPARE(tile.sub_lbl->text(), QStringLiteral("Across 3 duplicate groups"));
    tile.set_value(QStringLiteral("4"));
    QCOMPARE(tile.sub_lbl->text(), QString());

    // The accent flag is only checked to give a style sheet that differs from the plain tile's.
    StatTile accent(QStringLiteral("Space Recoverable"), true);
    QVERIFY(accent._accent);
    QVERIFY(accent.styleSheet() != tile.styleSheet());
}

// A count is appended after two spaces. Checking the chip swaps its style sheet to the highlighted
// one, and unchecking it restores the exact earlier sheet.
void TestDuplicateWidgets::filter_chip_text_and_look()
{
    FilterChip all(QStringLiteral("All"));
    QCOMPARE(all.text(), QStringLiteral("All"));
    FilterChip counted(QStringLiteral("All"), 3);
    QCOMPARE(counted.text(), QStringLiteral("All  3"));
    QVERIFY(all.isCheckable());
    QCOMPARE(all.height(), 28);
    const QString off = all.styleSheet();
    all.setChecked(true);
    QVERIFY(all.styleSheet() != off);
    QVERIFY(all.styleSheet().contains(QStringLiteral("rgba(158,199,255,0.12)")));
    all.setChecked(false);
    QCOMPARE(all.styleSheet(), off);
}

// The images are saved as real PNG and JPEG files and decoded from disk, so the loader's
// path-based reading is what gets tested.
void TestDuplicateWidgets::thumbnail_fits_box_keeping_aspect()
{
    TempTree tree;
    QImage wide(800, 300, QImage::Format_RGB32);
    wide.fill(Qt::red);
    const QString wide_path = tree.path(QStringLiteral("wide.png"));
    QVERIFY(wide.save(wide_path));
    QImage tall(300, 600, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    const QString tall_path = tree.path(QStringLiteral("tall.jpg"));
    QVERIFY(tall.save(tall_path));

    // The scale is the smaller of 186/800 and 118/300, so 0.2325. The wide image becomes 186 ×
    // 69.75, truncated to 69, and the tall one, scaled by 118/600, becomes 59 × 118. A missing
    // file gives a null image.
    QCOMPARE(ThumbnailLoader::load_thumbnail(wide_path, {186, 118}).size(), QSize(186, 69));
    QCOMPARE(ThumbnailLoader::load_thumbnail(tall_path, {186, 118}).size(), QSize(59, 118));
    QVERIFY(ThumbnailLoader::load_thumbnail(tree.path(QStringLiteral("missing.png")), {186, 118}).isNull());
}

QTEST_MAIN(TestDuplicateWidgets)
#include "test_duplicate_tab_widgets.moc"
