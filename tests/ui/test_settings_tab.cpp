/*
 * Checks how the settings tab loads from and saves to a .env file in a temporary working
 * directory. Before each test, init unsets the three setting variables, creates a TempTree and
 * makes it the current directory through ScopedCwd, so each SettingsTab reads and writes its own
 * .env. Helpers read the file back, tell whether a toggle button is styled active, and simulate a
 * slider drag. The tests pin which actions save: slider release, button clicks, Enter, and focus
 * loss after an edit. They also pin that a save keeps hand-written lines byte for byte.
 */
#include "support/temp_tree.h"
#include "ui/settings_tab.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

namespace {

// Hand-written .env content with a comment line, a value followed by an inline comment, a blank
// line and a quoted value; saves are compared against it byte for byte.
const QByteArray kHandWritten = "# provider keys\nOPENAI_API_KEY=sk-proj-Abc123_=x  # mine\n\nOPENAI_MODEL=\"gpt-4o\"\n";

// Reads .env from the current directory, which init has set to the temporary tree; a missing or
// unreadable file yields an empty array.
QByteArray env_file()
{
    QFile f(QStringLiteral(".env"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool has_env_file()
{
    return QFile::exists(QStringLiteral(".env"));
}

// A button counts as active only by its stylesheet text containing that font weight, not by any
// checked state.
bool is_active(const QPushButton *b)
{
    return b->styleSheet().contains(QLatin1String("font-weight: 500"));
}

// What a user does to let go of the handle after dragging it to `value`.
void drag_slider_to(QSlider *slider, int value)
{
    // setSliderDown(true) then false makes QSlider emit sliderPressed and sliderReleased around
    // the value change; per these tests only the release saves, so a plain setValue would not.
    slider->setSliderDown(true);
    slider->setValue(value);
    slider->setSliderDown(false);
}

} // namespace

class TestSettingsTab : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A value left in the process environment would override the file, as
        // environment_wins_over_the_file shows, so all three are cleared first.
        for (const char *key : {"IMAGE_SIMILARITY", "USE_RECYCLE_BIN", "EXCLUSIONS"})
            qunsetenv(key);
        tree_ = std::make_unique<TempTree>();
        cwd_ = std::make_unique<ScopedCwd>(tree_->path());
    }
    void cleanup()
    {
        // Only IMAGE_SIMILARITY is set by a test here, through qputenv, so it is the only one
        // cleared again; cwd_ is reset before tree_, the reverse of creation order.
        qunsetenv("IMAGE_SIMILARITY");
        cwd_.reset();
        tree_.reset();
    }

    // With no .env the tab shows defaults: slider at 95 within 70..100, the recycle bin chosen,
    // and the default exclusions as both text and placeholder. Constructing the tab creates no
    // file.
    void no_file_shows_defaults_and_creates_nothing()
    {
        SettingsTab tab;
        QCOMPARE(tab.sim_slider->value(), 95);
        QCOMPARE(tab.sim_slider->minimum(), 70);
        QCOMPARE(tab.sim_slider->maximum(), 100);
        QCOMPARE(tab.sim_lbl->text(), QStringLiteral("95%"));
        QVERIFY(tab._use_recycle);
        QVERIFY(is_active(tab.recycle_btn));
        QVERIFY(!is_active(tab.perm_btn));
        QCOMPARE(tab.excl_input->text(), QStringLiteral("windows, program files, appdata"));
        QCOMPARE(tab.excl_input->placeholderText(), QStringLiteral("windows, program files, appdata"));
        QVERIFY(!has_env_file());
    }

    // Rows map stored file content to slider value, label, delete mode and field text.
    // Out-of-range numbers clamp the slider (50 becomes 70, 120 becomes 100), while the label
    // keeps the stored number. Text that is not a number falls back to 95.
    void loads_stored_values_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("recycle");
        QTest::addColumn<QString>("field");
        QTest::newRow("stored values")
            << QByteArray("IMAGE_SIMILARITY=82\nUSE_RECYCLE_BIN=False\nEXCLUSIONS=node_modules, .git\n") << 82
            << QStringLiteral("82%") << false << QStringLiteral("node_modules, .git");
        QTest::newRow("below range keeps the stored number in the label")
            << QByteArray("IMAGE_SIMILARITY=50\n") << 70 << QStringLiteral("50%") << true
            << QStringLiteral("windows, program files, appdata");
        QTest::newRow("above range") << QByteArray("IMAGE_SIMILARITY=120\n") << 100 << QStringLiteral("120%") << true
                                     << QStringLiteral("windows, program files, appdata");
        QTest::newRow("not a number falls back to 95")
            << QByteArray("IMAGE_SIMILARITY=high\n") << 95 << QStringLiteral("95%") << true
            << QStringLiteral("windows, program files, appdata");
        // Upper-case TRUE still means the recycle bin, while 1 and an empty value mean permanent
        // deletion.
        QTest::newRow("TRUE is the recycle bin") << QByteArray("USE_RECYCLE_BIN=TRUE\n") << 95 << QStringLiteral("95%")
                                                 << true << QStringLiteral("windows, program files, appdata");
        QTest::newRow("1 is permanent") << QByteArray("USE_RECYCLE_BIN=1\n") << 95 << QStringLiteral("95%") << false
                                        << QStringLiteral("windows, program files, appdata");
        QTest::newRow("empty recycle value is permanent") << QByteArray("USE_RECYCLE_BIN=\n") << 95
                                                          << QStringLiteral("95%") << false
                                                          << QStringLiteral("windows, program files, appdata");
        // An empty stored value stays empty rather than falling back to the default exclusions.
        QTest::newRow("empty exclusions stay empty")
            << QByteArray("EXCLUSIONS=\n") << 95 << QStringLiteral("95%") << true << QString();
    }
    void loads_stored_values()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, slider);
        QFETCH(QString, label);
        QFETCH(bool, recycle);
        QFETCH(QString, field);
        tree_->write(QStringLiteral(".env"), file);

        SettingsTab tab;
        QCOMPARE(tab.sim_slider->value(), slider);
        QCOMPARE(tab.sim_lbl->text(), label);
        QCOMPARE(tab._use_recycle, recycle);
        QCOMPARE(is_active(tab.recycle_btn), recycle);
        QCOMPARE(is_active(tab.perm_btn), !recycle);
        QCOMPARE(tab.excl_input->text(), field);
        QCOMPARE(env_file(), file); // loading never saves
    }

    // 90 from the process environment beats 80 in the file.
    void environment_wins_over_the_file()
    {
        tree_->write(QStringLiteral(".env"), "IMAGE_SIMILARITY=80\n");
        qputenv("IMAGE_SIMILARITY", "90");
        SettingsTab tab;
        QCOMPARE(tab.sim_slider->value(), 90);
        QCOMPARE(tab.sim_lbl->text(), QStringLiteral("90%"));
    }

    // The first save appends the three keys after the hand-written content in a fixed order.
    // Untouched settings are written with their current values: True and the default exclusions.
    void slider_release_writes_all_three_keys_in_order()
    {
        tree_->write(QStringLiteral(".env"), kHandWritten);
        SettingsTab tab;
        drag_slider_to(tab.sim_slider, 82);
        QCOMPARE(tab.sim_lbl->text(), QStringLiteral("82%"));
        QCOMPARE(env_file(), kHandWritten
                                 + "IMAGE_SIMILARITY=82\nUSE_RECYCLE_BIN=True\n"
                                   "EXCLUSIONS=windows, program files, appdata\n");

        // A later save replaces the lines in place; the hand-written lines stay byte for byte.
        drag_slider_to(tab.sim_slider, 88);
        QCOMPARE(env_file(), kHandWritten
                                 + "IMAGE_SIMILARITY=88\nUSE_RECYCLE_BIN=True\n"
                                   "EXCLUSIONS=windows, program files, appdata\n");
    }

    // The stored 50 shows as a slider at 70, and any save, here a delete-mode click, writes the
    // slider's 70, not the stored 50.
    void stored_out_of_range_value_is_saved_as_the_slider_shows_it()
    {
        tree_->write(QStringLiteral(".env"), "IMAGE_SIMILARITY=50\n");
        SettingsTab tab;
        QTest::mouseClick(tab.perm_btn, Qt::LeftButton);
        QVERIFY(env_file().startsWith("IMAGE_SIMILARITY=70\n"));
    }

    // Keyboard moves change the value and label but are not a release, so no file appears; the
    // test only needs the final value to differ from 95.
    void keyboard_moves_update_label_but_do_not_save()
    {
        SettingsTab tab;
        tab.sim_slider->setFocus();
        QTest::keyClick(tab.sim_slider, Qt::Key_Right);
        QTest::keyClick(tab.sim_slider, Qt::Key_PageDown);
        const int moved = tab.sim_slider->value();
        QVERIFY(moved != 95);
        QCOMPARE(tab.sim_lbl->text(), QString::number(moved) + QLatin1Char('%'));
        QVERIFY(!has_env_file());

        // The moved value reaches the store with the next save from any trigger.
        QTest::mouseClick(tab.recycle_btn, Qt::LeftButton);
        QVERIFY(env_file().startsWith(QByteArray("IMAGE_SIMILARITY=" + QByteArray::number(moved) + "\n")));
    }

    // The tab is shown and made active so focus changes really happen, and QTRY_VERIFY waits for
    // each one to be processed. Focus loss saves only after the text changed.
    void field_saves_on_enter_and_on_focus_loss_after_a_change()
    {
        tree_->write(QStringLiteral(".env"), kHandWritten);
        SettingsTab tab;
        tab.show();
        QVERIFY(QTest::qWaitForWindowActive(&tab));

        tab.excl_input->setFocus();
        QTRY_VERIFY(tab.excl_input->hasFocus());
        tab.perm_btn->setFocus(); // focus leaves without a change: nothing saved
        QTRY_VERIFY(!tab.excl_input->hasFocus());
        QCOMPARE(env_file(), kHandWritten);

        tab.excl_input->setFocus();
        QTRY_VERIFY(tab.excl_input->hasFocus());
        // keyClicks appends at the cursor after the default text, giving "..., appdata,
        // node_modules".
        QTest::keyClicks(tab.excl_input, QStringLiteral(", node_modules"));
        QCOMPARE(env_file(), kHandWritten); // typing alone saves nothing
        tab.recycle_btn->setFocus();
        QTRY_VERIFY(!tab.excl_input->hasFocus());
        QCOMPARE(env_file(), kHandWritten
                                 + "IMAGE_SIMILARITY=95\nUSE_RECYCLE_BIN=True\n"
                                   "EXCLUSIONS=windows, program files, appdata, node_modules\n");

        // Clearing the field and pressing Enter stores an empty value...
        tab.excl_input->setFocus();
        tab.excl_input->clear();
        // Return saves the cleared text. The file still starts with the hand-written lines and now
        // ends with an empty EXCLUSIONS value.
        QTest::keyClick(tab.excl_input, Qt::Key_Return);
        QVERIFY(env_file().endsWith("\nEXCLUSIONS=\n"));
        QVERIFY(env_file().startsWith(kHandWritten));

        // ...which the next start shows as an empty field with its placeholder.
        SettingsTab next;
        QCOMPARE(next.excl_input->text(), QString());
    }

    // A delete-mode click saves at once and swaps which button is styled active.
    void delete_mode_buttons_save()
    {
        tree_->write(QStringLiteral(".env"), kHandWritten);
        SettingsTab tab;
        QTest::mouseClick(tab.perm_btn, Qt::LeftButton);
        QVERIFY(!tab._use_recycle);
        QVERIFY(is_active(tab.perm_btn));
        QVERIFY(!is_active(tab.recycle_btn));
        QCOMPARE(env_file(), kHandWritten
                                 + "IMAGE_SIMILARITY=95\nUSE_RECYCLE_BIN=False\n"
                                   "EXCLUSIONS=windows, program files, appdata\n");

        // Clicking the active button saves again with nothing changed.
        QFile::remove(QStringLiteral(".env"));
        // With the file removed, the save recreates it holding only the three keys.
        QTest::mouseClick(tab.perm_btn, Qt::LeftButton);
        QCOMPARE(env_file(), QByteArray("IMAGE_SIMILARITY=95\nUSE_RECYCLE_BIN=False\n"
                                        "EXCLUSIONS=windows, program files, appdata\n"));

        QTest::mouseClick(tab.recycle_btn, Qt::LeftButton);
        QVERIFY(tab._use_recycle);
        QVERIFY(is_active(tab.recycle_btn));
        QVERIFY(env_file().contains("\nUSE_RECYCLE_BIN=True\n"));
    }

    // Leading and trailing spaces, a leading '#', quotes and backslashes are typed and saved with
    // Enter. The field reloaded by a new tab must equal the typed text exactly.
    void values_with_quotes_and_hashes_round_trip_through_the_view()
    {
        SettingsTab tab;
        const QString typed = QStringLiteral("  #tmp, \"my files\", C:\\Temp\\ ");
        tab.excl_input->setText(typed);
        QTest::keyClick(tab.excl_input, Qt::Key_Enter);
        SettingsTab next;
        QCOMPARE(next.excl_input->text(), typed);
    }

    // Collects non-empty, all-capital label texts inside every SettingsGroup and expects both
    // group titles among them.
    void group_titles_in_capitals()
    {
        SettingsTab tab;
        QStringList titles;
        for (auto *group : tab.findChildren<SettingsGroup *>()) {
            for (auto *label : group->findChildren<QLabel *>()) {
                if (label->text() == label->text().toUpper() && !label->text().isEmpty()
                    && !label->text().startsWith(QLatin1Char('v')))
                    titles << label->text();
            }
        }
        QVERIFY(titles.contains(QStringLiteral("DUPLICATE FINDER")));
        QVERIFY(titles.contains(QStringLiteral("APPLICATION")));
    }

private:
    // Created in init and released in cleanup, so each test gets its own directory.
    std::unique_ptr<TempTree> tree_;
    std::unique_ptr<ScopedCwd> cwd_;
};

QTEST_MAIN(TestSettingsTab)
#include "test_settings_tab.moc"
