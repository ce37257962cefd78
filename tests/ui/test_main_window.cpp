/*
 * Tests the main window's navigation, its status bar and progress display, its logo and asset
 * lookup, and the application style sheet that unstyled widgets inherit. The nav state is read
 * through style-sheet markers and compared as one NavState value, so the sidebar and the segment
 * buttons can be shown to reach identical states. Progress is driven both directly through
 * update_progress and through the views' progress and status signals, and each test checks the bar
 * width, the percentage text, the state label and the LED colour together. The whole run works
 * inside a temporary working directory and uses the Fusion style with the application sheet, so
 * that the checked pixel colours come from that sheet.
 */
#include "support/temp_tree.h"
#include "ui/app_style.h"
#include "ui/duplicate_tab.h"
#include "ui/main_window.h"
#include "ui/organizer_tab.h"
#include "ui/palette.h"
#include "ui/settings_tab.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

// What a user sees of the window's navigation state.
struct NavState {
    int index;
    QList<bool> nav_active; // dup, org, set
    QString crumb;
    bool seg_visible;
    QList<bool> seg_active; // dup, org

    bool operator==(const NavState &) const = default;
};

// Lets QCOMPARE print two unequal NavState values. QTest frees the returned buffer, which is why
// it is copied with qstrdup.
char *toString(const NavState &s)
{
    QString text = QStringLiteral("index=%1 crumb=%2 seg=%3 nav=").arg(s.index).arg(s.crumb).arg(s.seg_visible);
    for (bool b : s.nav_active)
        text += b ? QLatin1Char('1') : QLatin1Char('0');
    text += QStringLiteral(" segs=");
    for (bool b : s.seg_active)
        text += b ? QLatin1Char('1') : QLatin1Char('0');
    return qstrdup(text.toUtf8().constData());
}

// The active looks are the ones that carry the accent border / the raised gradient.
bool nav_is_active(const QPushButton *b)
{
    // Only the active sidebar look contains the left accent border, so finding that text marks the
    // active button.
    return b->styleSheet().contains(QLatin1String("border-left: 2px solid"));
}
bool seg_is_active(const QPushButton *b)
{
    // Only the active segment look sets font-weight 500.
    return b->styleSheet().contains(QLatin1String("font-weight: 500"));
}

// isVisibleTo the window reports whether the segment bar would be visible, so the state can be
// read from a window that was never shown.
NavState state_of(const MainWindow &w)
{
    return NavState{w.stack->currentIndex(),
                    {nav_is_active(w.nav_dup), nav_is_active(w.nav_org), nav_is_active(w.nav_set)},
                    w.crumb_lbl->text(),
                    w.seg_container->isVisibleTo(const_cast<MainWindow *>(&w)),
                    {seg_is_active(w.seg_dup), seg_is_active(w.seg_org)}};
}

// The LED's colour lives only in its style sheet, so tests look for a palette colour inside the
// sheet text.
QString led_colour(const MainWindow &w)
{
    return w.led_lbl->styleSheet();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The settings view reads .env from the working directory: keep it in a temp folder.
        tree_ = std::make_unique<TempTree>();
        cwd_ = std::make_unique<ScopedCwd>(tree_->path());
        QApplication::setStyle(QStringLiteral("Fusion"));
        qApp->setStyleSheet(style::application_style_sheet());
    }
    void cleanupTestCase()
    {
        // The working-directory guard is released before the temporary tree it points into.
        cwd_.reset();
        tree_.reset();
    }

    // The window is not shown, so the values checked are the ones set at construction. The window
    // opens on index 0 with an empty 0% bar and an idle mint LED.
    void starts_in_the_duplicate_view()
    {
        MainWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Corvane"));
        QCOMPARE(w.size(), QSize(1140, 740));
        QCOMPARE(w.stack->count(), 3);
        QVERIFY(qobject_cast<DuplicateTab *>(w.stack->widget(0)));
        QVERIFY(qobject_cast<OrganizerTab *>(w.stack->widget(1)));
        QVERIFY(qobject_cast<SettingsTab *>(w.stack->widget(2)));
        const NavState s = state_of(w);
        QCOMPARE(s.index, 0);
        QCOMPARE(s.nav_active, (QList<bool>{true, false, false}));
        QVERIFY(s.crumb.contains(QLatin1String(">Duplicate Finder</span>")));
        QVERIFY(s.seg_visible);
        QCOMPARE(s.seg_active, (QList<bool>{true, false}));
        QCOMPARE(w.scan_state_lbl->text(), QStringLiteral("IDLE"));
        QCOMPARE(w.status_label->text(), QStringLiteral("READY"));
        QCOMPARE(w.prog_pct->text(), QStringLiteral("0%"));
        QCOMPARE(w.prog_bar->width(), 0);
        QCOMPARE(w.led_lbl->text(), QStringLiteral("●"));
        QVERIFY(led_colour(w).contains(QLatin1String(palette::MINT)));
    }

    // The expected widths are the whole-number percentage applied to the 120-pixel track and then
    // truncated. For example, 57/100 gives 56%, and 56 × 120 / 100 = 67.2 becomes 67, while 1/3
    // gives 33% and 39. The state is WORKING only when the percentage is strictly between 0 and
    // 100, so 1/1000 (0%), 7/0 and 100/100 are idle.
    void update_progress_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("bar_width");
        QTest::addColumn<QString>("pct");
        QTest::addColumn<bool>("working");
        QTest::newRow("0/100") << 0 << 100 << 0 << QStringLiteral("0%") << false;
        QTest::newRow("50/100") << 50 << 100 << 60 << QStringLiteral("50%") << true;
        QTest::newRow("1/3") << 1 << 3 << 39 << QStringLiteral("33%") << true;
        // 29/100*100 is 28.999... in floating point: the whole-number part is 28.
        QTest::newRow("29/100") << 29 << 100 << 33 << QStringLiteral("28%") << true;
        QTest::newRow("57/100") << 57 << 100 << 67 << QStringLiteral("56%") << true;
        QTest::newRow("100/100") << 100 << 100 << 120 << QStringLiteral("100%") << false;
        QTest::newRow("7/0") << 7 << 0 << 0 << QStringLiteral("0%") << false;
        QTest::newRow("1/1000 rounds to 0") << 1 << 1000 << 0 << QStringLiteral("0%") << false;
        QTest::newRow("999/1000") << 999 << 1000 << 118 << QStringLiteral("99%") << true;
    }
    void update_progress()
    {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(int, bar_width);
        QFETCH(QString, pct);
        QFETCH(bool, working);

        MainWindow w;
        // Start from a working state so that a report that goes idle is seen to reset it.
        w.update_progress(1, 2);
        QCOMPARE(w.scan_state_lbl->text(), QStringLiteral("WORKING"));

        // The bar must also stay anchored at x = 0, and the LED turns to the accent colour while
        // working and back to mint when idle.
        w.update_progress(current, total);
        QCOMPARE(w.prog_bar->width(), bar_width);
        QCOMPARE(w.prog_bar->x(), 0);
        QCOMPARE(w.prog_pct->text(), pct);
        QCOMPARE(w.scan_state_lbl->text(), working ? QStringLiteral("WORKING") : QStringLiteral("IDLE"));
        QVERIFY(led_colour(w).contains(QLatin1String(working ? palette::ACCENT : palette::MINT)));
    }

    // Both views' signals drive the same bar, and the later report wins. 3/4 gives 75%, which is
    // 90 pixels of the 120-pixel track.
    void progress_from_views_reaches_status_bar()
    {
        MainWindow w;
        emit w.duplicate_tab->progress_updated(50, 100);
        QCOMPARE(w.prog_pct->text(), QStringLiteral("50%"));
        emit w.organizer_tab->progress_updated(3, 4);
        QCOMPARE(w.prog_pct->text(), QStringLiteral("75%"));
        QCOMPARE(w.prog_bar->width(), 90);
    }

    void status_text_shown_letter_for_letter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("mixed case") << QStringLiteral("Scanning Photos/IMG_0001.JPG…");
        QTest::newRow("markup stays text") << QStringLiteral("<b>Found</b> 3 & more");
        QTest::newRow("empty") << QString();
    }
    // The same label shows whichever view reported last. Progress updates change only the state
    // label, not this text.
    void status_text_shown_letter_for_letter()
    {
        QFETCH(QString, text);
        MainWindow w;
        emit w.duplicate_tab->status_updated(text);
        QCOMPARE(w.status_label->text(), text);
        QCOMPARE(w.status_label->textFormat(), Qt::PlainText);
        emit w.organizer_tab->status_updated(QStringLiteral("Organizer Ready"));
        QCOMPARE(w.status_label->text(), QStringLiteral("Organizer Ready"));
        // The working state does not touch the text.
        w.update_progress(5, 10);
        QCOMPARE(w.status_label->text(), QStringLiteral("Organizer Ready"));
    }

    void long_status_text_does_not_push_the_status_bar_out()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // 400 extra characters are far wider than the window, so the label must not widen the
        // status bar. The right edge of the percentage label is checked in status-bar coordinates,
        // and the 120-pixel track must still be visible.
        const QString long_text = QStringLiteral("Analysing ") + QString(400, QLatin1Char('x'));
        emit w.duplicate_tab->status_updated(long_text);
        QTest::qWait(50); // let the layouts settle
        QCOMPARE(w.status_label->text(), long_text);
        QCOMPARE(w.width(), 1140);
        auto *bar = w.findChild<QFrame *>(QStringLiteral("statusbar"));
        const QPoint pct_right = w.prog_pct->mapTo(bar, QPoint(w.prog_pct->width(), 0));
        QVERIFY2(pct_right.x() <= bar->width(), qPrintable(QString::number(pct_right.x())));
        QVERIFY(w.prog_track->isVisible());
    }

    // Window a is driven by the sidebar and window b by the segment buttons, and the whole
    // NavState must match after each step. In settings the segment bar is hidden and neither
    // segment is marked active.
    void nav_and_segment_buttons_reach_the_same_state()
    {
        MainWindow a;
        MainWindow b;
        a.show();
        b.show();

        QTest::mouseClick(a.nav_set, Qt::LeftButton);
        const NavState settings = state_of(a);
        QCOMPARE(settings.index, 2);
        QVERIFY(!settings.seg_visible);
        QVERIFY(settings.crumb.contains(QLatin1String(">Settings</span>")));
        QCOMPARE(settings.nav_active, (QList<bool>{false, false, true}));

        QTest::mouseClick(a.nav_org, Qt::LeftButton);
        QTest::mouseClick(b.seg_org, Qt::LeftButton);
        QCOMPARE(state_of(a), state_of(b));
        QCOMPARE(state_of(a).index, 1);
        QVERIFY(state_of(a).seg_visible);
        QCOMPARE(state_of(a).seg_active, (QList<bool>{false, true}));
        QCOMPARE(state_of(a).nav_active, (QList<bool>{false, true, false}));
        QVERIFY(state_of(a).crumb.contains(QLatin1String(">AI Organizer</span>")));

        QTest::mouseClick(a.nav_dup, Qt::LeftButton);
        QTest::mouseClick(b.seg_dup, Qt::LeftButton);
        QCOMPARE(state_of(a), state_of(b));
        QCOMPARE(state_of(a).index, 0);

        // Selecting the shown view again changes nothing; open_settings is _switch_tab(2).
        const NavState before = state_of(a);
        QTest::mouseClick(a.seg_dup, Qt::LeftButton);
        QCOMPARE(state_of(a), before);
        a.open_settings();
        b._switch_tab(2);
        QCOMPARE(state_of(a), state_of(b));
    }

    // A resize below the minimum is clamped to 920×620.
    void window_has_a_minimum_size()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.minimumSize(), QSize(920, 620));
        w.resize(400, 300);
        QCOMPARE(w.size(), QSize(920, 620));
    }

    // The frames are found by their object names, so those names must stay as they are.
    void status_bar_geometry()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.findChild<QFrame *>(QStringLiteral("sidebar"))->width(), 240);
        QCOMPARE(w.prog_track->size(), QSize(120, 3));
        QCOMPARE(w.nav_dup->height(), 38);
        QCOMPARE(w.findChild<QFrame *>(QStringLiteral("toolbar"))->height(), 54);
        QCOMPARE(w.findChild<QFrame *>(QStringLiteral("statusbar"))->height(), 30);
    }

    // The logical size is used so that high-DPI pixmaps are still checked against the 32-pixel
    // badge.
    void logo_falls_back_to_letter_badge()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The shipped logo is found (beside the executable or in the source tree).
        QVERIFY(QFileInfo::exists(MainWindow::_get_logo_path()));
        QVERIFY(!w.logo_lbl->pixmap().isNull());
        const QSizeF logical = w.logo_lbl->pixmap().deviceIndependentSize();
        QVERIFY(logical.width() <= 32 && logical.height() <= 32);
        const QRect nav_before = w.nav_dup->geometry();

        // A missing file switches to a "C" text badge of the same 32×32 size. After the queued
        // layout events are processed, the navigation buttons must not have moved.
        MainWindow::apply_logo(w.logo_lbl, tree_->path(QStringLiteral("missing.png")));
        QCoreApplication::processEvents();
        QCOMPARE(w.logo_lbl->text(), QStringLiteral("C"));
        QVERIFY(w.logo_lbl->pixmap().isNull());
        QCOMPARE(w.logo_lbl->size(), QSize(32, 32));
        QCOMPARE(w.nav_dup->geometry(), nav_before);

        // An unreadable file is treated like a missing one.
        const QString broken = tree_->write(QStringLiteral("broken.png"), "not a png");
        MainWindow::apply_logo(w.logo_lbl, broken);
        QCOMPARE(w.logo_lbl->text(), QStringLiteral("C"));
    }

    void asset_lookup_falls_back_to_bare_name()
    {
        // An asset that cannot be found is returned as its bare name, so callers always get a
        // non-empty path to try.
        QCOMPARE(MainWindow::lookup_asset(QStringLiteral("no_such_asset.png")), QStringLiteral("no_such_asset.png"));
        QVERIFY(MainWindow::_get_icon_path().endsWith(QLatin1String("corvane_app.ico")));
    }

    // Widgets nobody styles take their whole look from the application style sheet.
    void unstyled_widgets_take_the_application_look()
    {
        // The message box has no style of its own, so its background and text colours must come
        // from the application sheet that initTestCase installed.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Remove"), QStringLiteral("Remove 3 files?"),
                        QMessageBox::Yes | QMessageBox::No);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QImage shot = box.grab().toImage();
        QCOMPARE(shot.pixelColor(2, 2).name(), QStringLiteral("#090d1c"));
        auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->palette().color(QPalette::WindowText).name(), QStringLiteral("#e6e5e5"));

        // A widget style that names only a background keeps the sheet's text colour and font.
        QLabel styled(QStringLiteral("x"));
        styled.setStyleSheet(QStringLiteral("background: #121729;"));
        styled.ensurePolished();
        QCOMPARE(styled.palette().color(QPalette::WindowText).name(), QStringLiteral("#e6e5e5"));
        QCOMPARE(styled.font().pixelSize(), 13);
        QVERIFY(styled.font().families().contains(QStringLiteral("Inter")));

        // A disabled button still gets the sheet's background, which is sampled near its top edge,
        // and a dimmed text colour in its disabled palette.
        QPushButton disabled(QStringLiteral("Remove"));
        disabled.setEnabled(false);
        disabled.resize(120, 34);
        const QImage d = disabled.grab().toImage();
        QCOMPARE(d.pixelColor(60, 3).name(), QStringLiteral("#0a0e1a"));
        QCOMPARE(disabled.palette().color(QPalette::Disabled, QPalette::ButtonText).name(), QStringLiteral("#474848"));

        // Two edits let focus move between them. Focus arrives through events, so QTRY_VERIFY
        // waits for it. The focused edit changes its background and shows the accent colour on its
        // bottom row of pixels.
        QWidget host;
        auto *edit = new QLineEdit(&host);
        auto *other = new QLineEdit(&host);
        other->move(0, 60);
        host.resize(300, 120);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(edit->grab().toImage().pixelColor(edit->width() / 2, 3).name(), QStringLiteral("#0a0e1a"));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->grab().toImage().pixelColor(edit->width() / 2, 3).name(), QStringLiteral("#191a1a"));
        QCOMPARE(edit->grab().toImage().pixelColor(edit->width() / 2, edit->height() - 1).name(),
                 QStringLiteral("#74d1ff"));
    }

private:
    std::unique_ptr<TempTree> tree_;
    std::unique_ptr<ScopedCwd> cwd_;
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
