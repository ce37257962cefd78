// The Duplicate Finder view driven end to end over real files: scan, group, marks, filters,
// removal in both delete modes, and the rescan that follows.
#include "support/media_fixtures.h"
#include "support/temp_tree.h"
#include "ui/duplicate_cards.h"
#include "ui/duplicate_dialogs.h"
#include "ui/duplicate_results.h"
#include "ui/duplicate_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// Answers the view's dialogs and records what they were asked.
class ScriptedDialogs : public DuplicateDialogs {
public:
    QStringList folders;           // answers to the folder chooser; none left means Cancel
    QStringList chooser_titles;
    QStringList informations;      // "title|text"
    QStringList questions;         // "title|text"
    // Runs inside question, so a test can change files at the moment removal is confirmed. The
    // default confirms every question.
    std::function<bool(const QString &)> answer = [](const QString &) { return true; };

    QString choose_folder(QWidget *, const QString &title) override
    {
        chooser_titles << title;
        // Answers are consumed in the order they were queued.
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    void information(QWidget *, const QString &title, const QString &text) override
    {
        informations << title + QLatin1Char('|') + text;
    }
    bool question(QWidget *, const QString &title, const QString &text) override
    {
        // Recorded before answer runs, so the text is kept even when answer has side effects or
        // refuses.
        questions << title + QLatin1Char('|') + text;
        return answer(text);
    }
};

// A picture with its own arrangement of shapes, so that two seeds never look alike.
QImage picture(int seed, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Odd seeds get a diagonal gradient ending at the bottom-right corner, even seeds a vertical
    // one.
    QLinearGradient g(0, 0, seed % 2 ? size.width() : 0, size.height());
    // Hue steps by 67 degrees per seed: seed 2 starts at hue 134 and ends at 284.
    g.setColorAt(0, QColor::fromHsv((seed * 67) % 360, 200, 230));
    g.setColorAt(1, QColor::fromHsv((seed * 67 + 150) % 360, 220, 60));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 6; ++i) {
        // Ellipse centres depend on the seed: seed 1 at 480 by 360 puts the first at (97, 53).
        const int x = (seed * 97 + i * 151) % size.width();
        const int y = (seed * 53 + i * 89) % size.height();
        p.setBrush(QColor::fromHsv((seed * 31 + i * 60) % 360, 255, i % 2 ? 255 : 30));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(x, y), size.width() / 6, size.height() / 5);
    }
    return img;
}

bool save_picture(const QString &path, int seed, QSize size)
{
    // QImage::save does not create folders, so the parent is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The format follows the file's extension.
    return picture(seed, size).save(path);
}

bool save_resized(const QString &from, const QString &to, QSize size)
{
    // Aspect ratio is ignored so the copy has exactly the requested size; its bytes differ from
    // the source's.
    return QImage(from).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(to);
}

QStringList statuses(const QSignalSpy &spy)
{
    // Collects the first argument of each recorded status_updated emission, in emission order.
    QStringList out;
    for (const auto &args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

class TestDuplicateTab : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void starts_without_folder();
    void browsing_chooses_or_changes_nothing();
    void scan_shows_groups_tiles_and_chips();
    void clicks_update_tiles_and_remove_text();
    void filters_limit_marks_and_removal();
    void deselect_then_auto_select_leaves_all_unmarked();
    void removal_to_trash_counts_vanished_file_and_rescans();
    void permanent_removal_counts_locked_file();
    void declined_removal_changes_nothing();
    void file_kept_on_one_card_survives();
    void emptied_groups_are_named_in_question();
    void no_duplicates_state();
    void superseded_scan_is_ignored();
    void closing_mid_scan_is_clean();

private:
    // The fixture folder: two byte-identical photos, a photo and its resized copy, two
    // identical videos, a text and its .bak copy, and one file without a copy.
    QString make_library(const QString &root);
    // Picks `folder`, scans it and waits for "Ready"; all group cards are built.
    void scan(const QString &folder);
    DuplicateCard *card_named(const QString &file_name, int nth = 0) const;
    QList<DuplicateCard *> built_cards() const;

    // Declaration order has no effect on teardown; cleanup resets these explicitly in the needed
    // order.
    std::unique_ptr<TempTree> _tree;
    std::unique_ptr<ScopedCwd> _cwd;
    std::unique_ptr<DuplicateTab> _tab;
    ScriptedDialogs *_dialogs = nullptr;
    std::unique_ptr<QSignalSpy> _status;
};

void TestDuplicateTab::initTestCase()
{
    // A pair of pictures that differ only by resizing must group however the hash rounds.
    qputenv("IMAGE_SIMILARITY", "90");
    // Clears any inherited EXCLUSIONS value so the environment running the tests cannot carry one
    // in.
    qunsetenv("EXCLUSIONS");
}

void TestDuplicateTab::init()
{
    _tree = std::make_unique<TempTree>();
    QVERIFY(_tree->is_valid());
    // Working inside the test's own folder keeps relative paths from resolving anywhere else.
    _cwd = std::make_unique<ScopedCwd>(_tree->mkdir(QStringLiteral("cwd")));
    // The trash goes below the data folder: keep it inside the test's own folder.
    qputenv("XDG_DATA_HOME", _tree->mkdir(QStringLiteral("data")).toUtf8());
    // Each test starts in the default removal mode; permanent_removal_counts_locked_file sets it
    // for itself.
    qunsetenv("USE_RECYCLE_BIN");

    _tab = std::make_unique<DuplicateTab>();
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The raw pointer is taken before ownership moves to the tab and is valid only while _tab
    // lives.
    _dialogs = dialogs.get();
    _tab->set_dialogs(std::move(dialogs));
    _tab->resize(1140, 740);
    _tab->show();
    _status = std::make_unique<QSignalSpy>(_tab.get(), &DuplicateTab::status_updated);
}

void TestDuplicateTab::cleanup()
{
    // The spy goes before the tab it watches, the tab before its folder, and the working directory
    // is restored before the temporary folder is removed.
    _status.reset();
    _tab.reset();
    _cwd.reset();
    _tree.reset();
}

QString TestDuplicateTab::make_library(const QString &root)
{
    const QString dir = _tree->mkdir(root);
    // QVERIFY returns from its function on failure, so the checks sit in a lambda. A failed check
    // ends only the lambda; QTest still records the failure.
    [&] {
        QVERIFY(save_picture(dir + QStringLiteral("/beach.jpg"), 1, {480, 360}));
        QDir().mkpath(dir + QStringLiteral("/album"));
        QVERIFY(QFile::copy(dir + QStringLiteral("/beach.jpg"), dir + QStringLiteral("/album/beach copy.jpg")));
        QVERIFY(save_picture(dir + QStringLiteral("/forest.png"), 2, {400, 300}));
        QVERIFY(save_resized(dir + QStringLiteral("/forest.png"), dir + QStringLiteral("/forest small.png"), {200, 150}));
        QVERIFY(write_test_video(dir + QStringLiteral("/clip.avi"), 12, 6.0, 64, 48));
        QVERIFY(QFile::copy(dir + QStringLiteral("/clip.avi"), dir + QStringLiteral("/album/clip copy.avi")));
    }();
    // write creates missing parent folders itself.
    _tree->write(root + QStringLiteral("/notes.txt"), QByteArray("shopping list\nmilk\n"));
    _tree->write(root + QStringLiteral("/notes.txt.bak"), QByteArray("shopping list\nmilk\n"));
    _tree->write(root + QStringLiteral("/single.txt"), QByteArray("nothing like it"));
    return dir;
}

void TestDuplicateTab::scan(const QString &folder)
{
    // The answer is queued before browsing, since browse_folder asks the chooser.
    _dialogs->folders << folder;
    _tab->browse_folder();
    // Cleared after browsing so only the statuses of this scan are examined.
    _status->clear();
    QVERIFY(_tab->btn_scan->isEnabled());
    QTest::mouseClick(_tab->btn_scan, Qt::LeftButton);
    // Polls while processing events, giving a scan up to 30 seconds to report "Ready".
    QTRY_VERIFY_WITH_TIMEOUT(statuses(*_status).contains(QStringLiteral("Ready")), 30000);
    // Built after "Ready" so the cards map holds every group's cards for the checks that follow.
    _tab->results_widget->build_all();
}

QList<DuplicateCard *> TestDuplicateTab::built_cards() const
{
    QList<DuplicateCard *> out;
    for (const auto &[card, info] : _tab->cards)
        out << card;
    return out;
}

DuplicateCard *TestDuplicateTab::card_named(const QString &file_name, int nth) const
{
    for (const auto &[card, info] : _tab->cards) {
        // nth counts down only on name matches: nth 1 returns the second card showing that name.
        if (info->filename == file_name && nth-- == 0)
            return card;
    }
    return nullptr;
}

void TestDuplicateTab::starts_without_folder()
{
    QVERIFY(!_tab->btn_scan->isEnabled());
    QVERIFY(!_tab->btn_remove->isEnabled());
    QVERIFY(_tab->btn_browse->isEnabled());
    QVERIFY(_tab->filter_bar->isHidden());
    QVERIFY(_tab->new_scan_btn->isHidden());
    QVERIFY(_tab->empty_state->isVisible());
    QVERIFY(_tab->results_widget->isHidden());
    QCOMPARE(_tab->btn_remove->text(), QStringLiteral("Remove 0 files to Recycle Bin"));
    QCOMPARE(_tab->tile_space->value_lbl->text(), QStringLiteral("—"));
    QCOMPARE(_tab->path_text->text(), QStringLiteral("Select folder to scan for duplicates…"));
    QVERIFY(_tab->chip_all->isChecked());
    // A status count of zero shows start_scan returned without starting anything.
    _tab->start_scan(); // without a folder: nothing happens
    QCOMPARE(_status->count(), 0);
}

void TestDuplicateTab::browsing_chooses_or_changes_nothing()
{
    const QString lib = make_library(QStringLiteral("lib"));
    // No answer is queued, so the chooser returns an empty string, which counts as Cancel.
    _tab->browse_folder(); // cancelled
    QVERIFY(!_tab->btn_scan->isEnabled());
    QVERIFY(_tab->current_path.isEmpty());
    QCOMPARE(_dialogs->chooser_titles, QStringList{QStringLiteral("Select Directory to Scan")});

    scan(lib);
    QVERIFY(!_tab->cards.isEmpty());
    // A cancelled chooser keeps the current folder and its results.
    _tab->browse_folder(); // cancelled again: the results stay
    QCOMPARE(_tab->current_path, lib);
    QVERIFY(!_tab->cards.isEmpty());
    QVERIFY(_tab->filter_bar->isVisible());

    const QString other = _tree->mkdir(QStringLiteral("other"));
    _dialogs->folders << other;
    // Choosing a different folder resets the path, the results and the tiles.
    _tab->browse_folder(); // a new folder clears the results
    QCOMPARE(_tab->current_path, other);
    QCOMPARE(_tab->path_text->text(), QDir::toNativeSeparators(other));
    QVERIFY(_tab->cards.isEmpty());
    QVERIFY(_tab->btn_scan->isEnabled());
    QVERIFY(_tab->filter_bar->isHidden());
    QVERIFY(_tab->empty_state->isVisible());
    QCOMPARE(_tab->tile_groups->value_lbl->text(), QStringLiteral("—"));
}

void TestDuplicateTab::scan_shows_groups_tiles_and_chips()
{
    const QString lib = make_library(QStringLiteral("lib"));
    // Attached before the scan so every progress emission is caught.
    QSignalSpy progress(_tab.get(), &DuplicateTab::progress_updated);
    scan(lib);

    const QStringList seen = statuses(*_status);
    QCOMPARE(seen.first(), QStringLiteral("Counting files..."));
    // indexOf gives -1 for a missing status, so each ordering check also fails when its later
    // status never arrived.
    const auto at = [&](const char *text) { return seen.indexOf(QString::fromUtf8(text)); };
    QVERIFY(at("Scan complete.") >= 0);
    QVERIFY(at("Scan complete.") < at("Scan complete – grouping duplicates…"));
    QVERIFY(at("Scan complete – grouping duplicates…") < at("Hashing and grouping duplicates…"));
    QCOMPARE(seen.last(), QStringLiteral("Ready"));
    // Hashing reports its progress too.
    QVERIFY(std::any_of(progress.cbegin(), progress.cend(),
                        [](const QList<QVariant> &a) { return a.at(1).toInt() == 1000; }));

    // The library forms four pairs (beach, forest, clip, notes) and single.txt has no copy: nine
    // files analysed, eight cards, two per group.
    QCOMPARE(_tab->duplicate_groups.size(), 4);
    QCOMPARE(_tab->analyzed_files.size(), 9);
    QCOMPARE(_tab->cards.size(), 8);
    QCOMPARE(_tab->results_widget->built_count(), 4);
    // "Scanned" counts only files inside groups, so it shows 8 rather than 9.
    QCOMPARE(_tab->tile_scanned->value_lbl->text(), QStringLiteral("8"));
    QCOMPARE(_tab->tile_scanned->sub_lbl->text(), QStringLiteral("Across 4 duplicate groups"));
    QCOMPARE(_tab->tile_groups->value_lbl->text(), QStringLiteral("4"));
    QCOMPARE(_tab->tile_groups->sub_lbl->text(), QString());
    // One card kept per group leaves four unmarked, which is what the removal texts count.
    QCOMPARE(_tab->tile_keep->value_lbl->text(), QStringLiteral("4"));
    QCOMPARE(_tab->tile_keep->sub_lbl->text(), QStringLiteral("1 per group · highest quality"));
    QCOMPARE(_tab->tile_space->sub_lbl->text(), QStringLiteral("4 files queued for removal"));
    QCOMPARE(_tab->btn_remove->text(), QStringLiteral("Remove 4 files to Recycle Bin"));
    QVERIFY(_tab->btn_remove->isEnabled());
    QVERIFY(_tab->btn_scan->isEnabled());
    QVERIFY(_tab->filter_bar->isVisible());
    QVERIFY(_tab->new_scan_btn->isVisible());
    QVERIFY(_tab->empty_state->isHidden());

    QCOMPARE(_tab->chip_all->text(), QStringLiteral("All  4"));
    QCOMPARE(_tab->chip_img->text(), QStringLiteral("Images  2"));
    QCOMPARE(_tab->chip_vid->text(), QStringLiteral("Videos  1"));
    QCOMPARE(_tab->chip_doc->text(), QStringLiteral("Documents  1"));

    // Space Recoverable: the unmarked copies.
    qint64 space = 0;
    // The expected figure is the sum of unmarked sizes, formatted with the same format_space the
    // view uses.
    for (DuplicateCard *c : built_cards()) {
        if (!c->is_kept())
            space += c->file_info->size_bytes;
    }
    const auto [number, unit] = format_space(space);
    QCOMPARE(_tab->tile_space->value_lbl->text(), number + QLatin1Char(' ') + unit);

    // Group headers: numbered from 1, "{type} group", and the thumbnails of both photos.
    auto *first = _tab->results_widget->row(0);
    // Row 0 is the first group; its title numbers groups from 1.
    QVERIFY(first);
    const auto titles = first->findChildren<QLabel *>(QStringLiteral("groupTitle"));
    QCOMPARE(titles.size(), 1);
    QCOMPARE(titles.first()->text(), QStringLiteral("Group 1  ·  2 copies"));
    auto *photo = card_named(QStringLiteral("beach.jpg"));
    QVERIFY(photo);
    // QTRY polls because the thumbnail may not be set yet.
    QTRY_VERIFY(!photo->thumb->pixmap().isNull());
    // The thumbnail must fit within 186 by 118 pixels.
    QVERIFY(photo->thumb->pixmap().width() <= 186 && photo->thumb->pixmap().height() <= 118);
    QCOMPARE(card_named(QStringLiteral("clip.avi"))->thumb->text(), QStringLiteral("▶  VIDEO"));
    QCOMPARE(card_named(QStringLiteral("notes.txt.bak"))->thumb->text(), QStringLiteral("📄  .BAK"));
}

void TestDuplicateTab::clicks_update_tiles_and_remove_text()
{
    scan(make_library(QStringLiteral("lib")));
    DuplicateCard *kept = nullptr;
    for (DuplicateCard *c : built_cards()) {
        if (c->is_kept()) {
            kept = c;
            break;
        }
    }
    QVERIFY(kept);
    // Clicking a kept card unmarks it: kept drops from 4 to 3 and removal rises from 4 to 5.
    QTest::mouseClick(kept, Qt::LeftButton);
    QCOMPARE(_tab->tile_keep->value_lbl->text(), QStringLiteral("3"));
    QCOMPARE(_tab->tile_space->sub_lbl->text(), QStringLiteral("5 files queued for removal"));
    QCOMPARE(_tab->btn_remove->text(), QStringLiteral("Remove 5 files to Recycle Bin"));

    // Mark every card Keep, then leave one unmarked: the button speaks of one file.
    for (DuplicateCard *c : built_cards()) {
        // After this loop every card is kept, so removal counts 0 and the button is disabled.
        if (!c->is_kept())
            QTest::mouseClick(c, Qt::LeftButton);
    }
    QCOMPARE(_tab->btn_remove->text(), QStringLiteral("Remove 0 files to Recycle Bin"));
    QVERIFY(!_tab->btn_remove->isEnabled());
    // Unmarking one card gives a singular button text while the tile keeps "1 files".
    QTest::mouseClick(built_cards().first(), Qt::LeftButton);
    QCOMPARE(_tab->btn_remove->text(), QStringLiteral("Remove 1 file to Recycle Bin"));
    QCOMPARE(_tab->tile_space->sub_lbl->text(), QStringLiteral("1 files queued for removal"));
    QVERIFY(_tab->btn_remove->isEnabled());
}

void TestDuplicateTab::filters_limit_marks_and_removal()
{
    const QString lib = make_library(QStringLiteral("lib"));
    scan(lib);

    QTest::mouseClick(_tab->chip_img, Qt::LeftButton);
    // Switching filters rebuilds the cards, so they are built again before counting.
    _tab->results_widget->build_all();
    QCOMPARE(_tab->_filter, QStringLiteral("images"));
    QVERIFY(_tab->chip_img->isChecked());
    QVERIFY(!_tab->chip_all->isChecked());
    // The image filter shows the beach and forest pairs: 4 cards, 2 kept, 2 to remove, while
    // scanned and group tiles keep their totals.
    QCOMPARE(_tab->cards.size(), 4);
    for (DuplicateCard *c : built_cards())
        QCOMPARE(c->file_info->type, QStringLiteral("image"));
    QCOMPARE(_tab->tile_scanned->value_lbl->text(), QStringLiteral("8")); // still all groups
    QCOMPARE(_tab->tile_groups->value_lbl->text(), QStringLiteral("4"));
    QCOMPARE(_tab->tile_keep->value_lbl->text(), QStringLiteral("2"));
    QCOMPARE(_tab->btn_remove->text(), QStringLiteral("Remove 2 files to Recycle Bin"));

    // Clicking the checked chip keeps it checked.
    QTest::mouseClick(_tab->chip_img, Qt::LeftButton);
    // A checked chip stays checked when clicked again.
    QVERIFY(_tab->chip_img->isChecked());

    QTest::mouseClick(_tab->chip_vid, Qt::LeftButton);
    _tab->results_widget->build_all();
    // The video filter shows the one clip pair, so one file is queued.
    QCOMPARE(_tab->cards.size(), 2);
    QCOMPARE(_tab->btn_remove->text(), QStringLiteral("Remove 1 file to Recycle Bin"));

    QTest::mouseClick(_tab->chip_doc, Qt::LeftButton);
    _tab->results_widget->build_all();
    QCOMPARE(_tab->cards.size(), 2); // notes.txt and its .bak copy
    QString doomed;
    // Exactly one of the two document cards is unmarked.
    for (DuplicateCard *c : built_cards()) {
        if (!c->is_kept())
            doomed = c->file_info->path;
    }
    _status->clear();
    _tab->remove_duplicates();
    // The question counts one file, so removal is limited to what the current filter shows.
    QCOMPARE(_dialogs->questions,
             QStringList{QStringLiteral("Confirm Removal|Are you sure you want to move to Recycle Bin 1 file(s)?")});
    // The file is gone as soon as remove_duplicates returns, before the rescan reports "Ready".
    QVERIFY(!QFile::exists(doomed));
    QTRY_VERIFY_WITH_TIMEOUT(statuses(*_status).contains(QStringLiteral("Ready")), 30000);
    // Only the documents went; the filter survived the rescan.
    QVERIFY(QFile::exists(lib + QStringLiteral("/album/beach copy.jpg")));
    QVERIFY(QFile::exists(lib + QStringLiteral("/album/clip copy.avi")));
    QVERIFY(_tab->chip_doc->isChecked());
    // After the rescan three groups remain; the document filter stays on with nothing to show.
    QCOMPARE(_tab->chip_all->text(), QStringLiteral("All  3"));
    QCOMPARE(_tab->chip_doc->text(), QStringLiteral("Documents  0"));
    QVERIFY(_tab->empty_state->isVisible()); // no document group left to show
}

void TestDuplicateTab::deselect_then_auto_select_leaves_all_unmarked()
{
    scan(make_library(QStringLiteral("lib")));
    // Deselect unmarks all eight cards.
    QTest::mouseClick(_tab->btn_deselect, Qt::LeftButton);
    QCOMPARE(_tab->tile_keep->value_lbl->text(), QStringLiteral("0"));
    QCOMPARE(_tab->btn_remove->text(), QStringLiteral("Remove 8 files to Recycle Bin"));
    // Auto-select after a deselect must leave every card unmarked, badge included.
    QTest::mouseClick(_tab->btn_auto, Qt::LeftButton);
    for (DuplicateCard *c : built_cards()) {
        QVERIFY(!c->is_kept());
        QVERIFY(!c->keep_badge->isVisible());
    }
    QCOMPARE(_tab->tile_keep->value_lbl->text(), QStringLiteral("0"));
}

void TestDuplicateTab::removal_to_trash_counts_vanished_file_and_rescans()
{
    const QString lib = make_library(QStringLiteral("lib"));
    scan(lib);
    QStringList doomed;
    QStringList kept;
    for (DuplicateCard *c : built_cards())
        (c->is_kept() ? kept : doomed) << c->file_info->path;
    QCOMPARE(doomed.size(), 4);

    // One of the files disappears while the question is open.
    _dialogs->answer = [&](const QString &) { return QFile::remove(doomed.first()); };
    _status->clear();
    // The scripted answer deletes the first doomed file and confirms only if that deletion worked.
    QTest::mouseClick(_tab->btn_remove, Qt::LeftButton);
    QCOMPARE(_dialogs->questions,
             QStringList{QStringLiteral("Confirm Removal|Are you sure you want to move to Recycle Bin 4 file(s)?")});
    // Four files were asked about but only three are counted as removed, since one had already
    // vanished.
    QCOMPARE(_dialogs->informations, QStringList{QStringLiteral("Done|Successfully removed 3 file(s).")});
    for (const QString &p : doomed)
        QVERIFY2(!QFile::exists(p), qPrintable(p));
    for (const QString &p : kept)
        QVERIFY2(QFile::exists(p), qPrintable(p));
    // The trash sits under XDG_DATA_HOME in Trash/files, inside this test's folder, and receives
    // the three removed files.
    const QString trash = _tree->path(QStringLiteral("data/Trash/files"));
    QCOMPARE(QDir(trash).entryList(QDir::Files).size(), 3);

    // The folder is scanned again and has no copies left.
    QVERIFY(!_tab->btn_remove->isEnabled());
    // Right after removal both buttons are disabled while the rescan runs.
    QVERIFY(!_tab->btn_scan->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(statuses(*_status).contains(QStringLiteral("Ready")), 30000);
    QCOMPARE(statuses(*_status).first(), QStringLiteral("Counting files..."));
    QVERIFY(_tab->duplicate_groups.isEmpty());
    // Nine files minus four removed leaves five, and every pair now has one member, so no group
    // remains.
    QCOMPARE(_tab->analyzed_files.size(), 5);
}

void TestDuplicateTab::permanent_removal_counts_locked_file()
{
    // Set before scanning; the button text still says Recycle Bin while the question speaks of
    // permanent deletion.
    qputenv("USE_RECYCLE_BIN", "False");
    const QString lib = make_library(QStringLiteral("lib"));
    scan(lib);
    QCOMPARE(_tab->btn_remove->text(), QStringLiteral("Remove 4 files to Recycle Bin"));
    QStringList doomed;
    for (DuplicateCard *c : built_cards()) {
        if (!c->is_kept())
            doomed << c->file_info->path;
    }
    // A folder where the file was cannot be deleted as a file.
    _dialogs->answer = [&](const QString &) {
        // Replaces the last doomed file with a folder of the same path and confirms; the folder
        // survives, so three removals are counted.
        return QFile::remove(doomed.last()) && QDir().mkdir(doomed.last());
    };
    _tab->remove_duplicates();
    QCOMPARE(_dialogs->questions,
             QStringList{QStringLiteral("Confirm Removal|Are you sure you want to permanently delete 4 file(s)?")});
    QCOMPARE(_dialogs->informations, QStringList{QStringLiteral("Done|Successfully removed 3 file(s).")});
    QVERIFY(QFileInfo(doomed.last()).isDir());
    // In this mode nothing reaches the trash: its folder is missing or empty.
    QVERIFY(!QDir(_tree->path(QStringLiteral("data/Trash/files"))).exists()
            || QDir(_tree->path(QStringLiteral("data/Trash/files"))).isEmpty());
}

void TestDuplicateTab::declined_removal_changes_nothing()
{
    const QString lib = make_library(QStringLiteral("lib"));
    scan(lib);
    // Every question is refused.
    _dialogs->answer = [](const QString &) { return false; };
    _status->clear();
    _tab->remove_duplicates();
    QCOMPARE(_dialogs->questions.size(), 1);
    QVERIFY(_dialogs->informations.isEmpty());
    for (DuplicateCard *c : built_cards())
        QVERIFY(QFile::exists(c->file_info->path));
    QVERIFY(_tab->btn_remove->isEnabled());
    // No status emission shows no rescan started after the refusal.
    QCOMPARE(_status->count(), 0);
}

void TestDuplicateTab::file_kept_on_one_card_survives()
{
    // A photo, its byte copy and a resized copy: an exact pair inside a group of three.
    const QString dir = _tree->mkdir(QStringLiteral("trio"));
    QVERIFY(save_picture(dir + QStringLiteral("/a.jpg"), 5, {480, 360}));
    QVERIFY(QFile::copy(dir + QStringLiteral("/a.jpg"), dir + QStringLiteral("/b.jpg")));
    QVERIFY(save_resized(dir + QStringLiteral("/a.jpg"), dir + QStringLiteral("/c.jpg"), {240, 180}));
    scan(dir);
    QCOMPARE(_tab->duplicate_groups.size(), 2);
    QCOMPARE(_tab->cards.size(), 5);

    // The kept copy is marked on both of its cards; unmark it on the second only.
    DuplicateCard *first = nullptr;
    DuplicateCard *second = nullptr;
    // Finds the byte copy whose first card is kept and takes its second card.
    for (const QString &name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}) {
        if (card_named(name, 0)->is_kept()) {
            first = card_named(name, 0);
            second = card_named(name, 1);
        }
    }
    QVERIFY(first && second);
    QVERIFY(second->is_kept());
    // Unmarking one card leaves the other card of the same file kept.
    QTest::mouseClick(second, Qt::LeftButton);
    QVERIFY(first->is_kept());
    const QString survivor = first->file_info->path;

    _tab->remove_duplicates();
    // The other byte copy stands on two cards but is removed once; the resized copy goes too.
    QCOMPARE(_dialogs->questions,
             QStringList{QStringLiteral("Confirm Removal|Are you sure you want to move to Recycle Bin 2 file(s)?")});
    // Two files go: the other byte copy, shown on two cards but counted once, and c.jpg; the
    // survivor stays because one card still keeps it.
    QCOMPARE(_dialogs->informations, QStringList{QStringLiteral("Done|Successfully removed 2 file(s).")});
    QVERIFY(QFile::exists(survivor));
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QFileInfo(survivor).fileName()});
}

void TestDuplicateTab::emptied_groups_are_named_in_question()
{
    scan(make_library(QStringLiteral("lib")));
    // Unmarks every card, so each group would lose all its copies.
    _tab->_deselect_all();
    _dialogs->answer = [](const QString &) { return false; };
    _tab->remove_duplicates();
    QCOMPARE(_dialogs->questions,
             QStringList{QStringLiteral("Confirm Removal|Are you sure you want to move to Recycle Bin 8 file(s)?\n"
                                        "4 groups would lose every copy.")});
    // One group restored: three left without a copy.
    QTest::mouseClick(card_named(QStringLiteral("notes.txt")), Qt::LeftButton);
    // Keeping notes.txt saves its group: 7 files and 3 emptied groups.
    _tab->remove_duplicates();
    QCOMPARE(_dialogs->questions.last(),
             QStringLiteral("Confirm Removal|Are you sure you want to move to Recycle Bin 7 file(s)?\n"
                            "3 groups would lose every copy."));
}

void TestDuplicateTab::no_duplicates_state()
{
    // Two texts with different contents form no group.
    const QString dir = _tree->mkdir(QStringLiteral("unique"));
    _tree->write(QStringLiteral("unique/one.txt"), QByteArray("one"));
    _tree->write(QStringLiteral("unique/two.txt"), QByteArray("two"));
    scan(dir);
    QCOMPARE(_status->last().at(0).toString(), QStringLiteral("Ready"));
    QVERIFY(_tab->empty_state->isVisible());
    QVERIFY(_tab->filter_bar->isHidden());
    QVERIFY(_tab->new_scan_btn->isHidden());
    QVERIFY(_tab->btn_scan->isEnabled());
    QVERIFY(!_tab->btn_remove->isEnabled());
    QCOMPARE(_tab->btn_remove->text(), QStringLiteral("Remove 0 files to Recycle Bin"));
    QCOMPARE(_tab->tile_scanned->value_lbl->text(), QStringLiteral("0"));
    QCOMPARE(_tab->tile_scanned->sub_lbl->text(), QStringLiteral("Across 0 duplicate groups"));
    QCOMPARE(_tab->tile_groups->value_lbl->text(), QStringLiteral("0"));
    // An empty result shows "0 KB" of recoverable space.
    QCOMPARE(_tab->tile_space->value_lbl->text(), QStringLiteral("0 KB"));
    QCOMPARE(_tab->tile_space->sub_lbl->text(), QStringLiteral("0 files queued for removal"));
    QCOMPARE(_tab->tile_keep->value_lbl->text(), QStringLiteral("0"));
    QCOMPARE(_tab->tile_keep->sub_lbl->text(), QStringLiteral("1 per group · highest quality"));

    // Remove with nothing on display explains itself.
    _tab->remove_duplicates();
    // With no groups shown, removal gives an explanation and asks nothing.
    QCOMPARE(_dialogs->informations, QStringList{QStringLiteral("Info|No files are marked for removal.")});
    QVERIFY(_dialogs->questions.isEmpty());
}

void TestDuplicateTab::superseded_scan_is_ignored()
{
    const QString first = make_library(QStringLiteral("first"));
    const QString second = _tree->mkdir(QStringLiteral("second"));
    _tree->write(QStringLiteral("second/x.txt"), QByteArray("same"));
    _tree->write(QStringLiteral("second/y.txt"), QByteArray("same"));

    // Two answers: the first browse picks first, the second browse picks second.
    _dialogs->folders << first << second;
    _tab->browse_folder();
    _tab->start_scan();
    // Changing folder while the first scan runs re-enables Scan; after 1.5 seconds the first scan
    // must have produced no "Ready" and no groups.
    _tab->browse_folder(); // while the first scan runs
    QVERIFY(_tab->btn_scan->isEnabled());
    QTest::qWait(1500);
    QVERIFY(!statuses(*_status).contains(QStringLiteral("Ready")));
    QVERIFY(_tab->duplicate_groups.isEmpty());
    QCOMPARE(_tab->tile_groups->value_lbl->text(), QStringLiteral("—"));

    _status->clear();
    _tab->start_scan();
    // The second folder's two identical texts form the one expected group.
    QTRY_VERIFY_WITH_TIMEOUT(statuses(*_status).contains(QStringLiteral("Ready")), 30000);
    QCOMPARE(_tab->duplicate_groups.size(), 1);
    // The group's file must come from the second folder, not the first.
    QCOMPARE(_tab->duplicate_groups.first().first()->path.startsWith(second), true);
}

void TestDuplicateTab::closing_mid_scan_is_clean()
{
    const QString lib = make_library(QStringLiteral("lib"));
    _dialogs->folders << lib << lib;
    _tab->browse_folder();
    _tab->start_scan();
    // Destroying the tab during counting must neither crash nor hang.
    _tab.reset(); // while scanning

    _tab = std::make_unique<DuplicateTab>();
    // The old dialogs object died with the old tab; the new one is not kept.
    _dialogs = nullptr;
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs->folders << lib;
    _tab->set_dialogs(std::move(dialogs));
    // A spy of its own, since _status watched the destroyed tab.
    QSignalSpy status(_tab.get(), &DuplicateTab::status_updated);
    _tab->browse_folder();
    _tab->start_scan();
    // Waits until grouping has started, then destroys the tab in that stage.
    QTRY_VERIFY_WITH_TIMEOUT(statuses(status).contains(QStringLiteral("Hashing and grouping duplicates…")), 30000);
    _tab.reset(); // while grouping
}

QTEST_MAIN(TestDuplicateTab)
#include "test_duplicate_tab.moc"
