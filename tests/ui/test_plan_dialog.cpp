// The plan editor: what the table shows, how an edited folder becomes a destination, and
// removing rows.

#include "ui/plan_customize_dialog.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>

namespace {

// Checks the plan editor by building a Plan with the item helper and opening CustomizePlanDialog
// over it with kBase as the base folder. Each test then reads table cells, tooltips, the count
// label and get_plan(). Edits go through edit_folder, which drives the table's real delegate.
// Removals go through select_rows plus the remove button, or through remove_selected. Each check
// therefore sees the state a user would leave. Each data-driven test pairs an X_data slot, which
// defines rows, with a slot X that fetches them. Together they cover how the folder column is
// derived and how an edited folder becomes a destination.
const QString kBase = QStringLiteral("/home/u/Messy");

// Builds a PlanItem with only the three fields these tests compare; everything else keeps its
// default value, so apply_without_edits_keeps_the_plan sets its extra entry separately.
PlanItem item(const QString &src, const QString &dst, const QString &reason = QString())
{
    PlanItem p;
    p.original_path = src;
    p.proposed_destination = dst;
    p.reason = reason;
    return p;
}

QString cell(const CustomizePlanDialog &d, int row, int column)
{
    const QTableWidgetItem *it = d.table->item(row, column);
    return it ? it->text() : QStringLiteral("<none>");
}

// Types `text` into the folder cell of `row` through the table's own editor and commits it
// with Return, as a user would.
void edit_folder(CustomizePlanDialog &d, int row, const QString &text)
{
    // QVERIFY and QCOMPARE return from this void helper on failure, so the later steps never touch
    // a null item or editor; QTest still records the failure against the running test.
    QTableWidgetItem *it = d.table->item(row, CustomizePlanDialog::FOLDER_COLUMN);
    QVERIFY(it);
    d.table->setCurrentItem(it);
    d.table->editItem(it);
    // The editor that editItem opens is normally the viewport's focus widget; when focus is
    // elsewhere, the first QLineEdit child of the viewport is used instead.
    auto *editor = qobject_cast<QLineEdit *>(d.table->viewport()->focusWidget());
    if (!editor) {
        const auto editors = d.table->viewport()->findChildren<QLineEdit *>();
        QVERIFY(!editors.isEmpty());
        editor = editors.first();
    }
    editor->setText(text);
    // What pressing Return in the editor does: hand the text to the model, close the editor.
    QAbstractItemDelegate *delegate = d.table->itemDelegateForIndex(d.table->indexFromItem(it));
    // closeEditor does not itself write the text back, so commitData is emitted first; in the
    // reverse order the item would keep its old text.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    // Confirms the item really holds the typed text, so a lost commit shows up here rather than
    // later as a wrong destination from get_plan.
    QCOMPARE(it->text(), text);
}

// Replaces the selection with whole rows: each row's column-0 index is selected with the Rows
// flag, which extends it across the row. Example: {1, 4} selects the second and fifth rows.
void select_rows(QTableWidget *table, const QList<int> &rows)
{
    // select with Select only adds to the selection, so clearing first keeps any earlier selection
    // out of the removal.
    table->clearSelection();
    for (const int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

// QTest runs each private slot as a test; a slot named X_data supplies rows, and slot X runs once
// per row.
class TestPlanDialog : public QObject {
    Q_OBJECT

private slots:
    void shows_the_plan_in_order();
    void folder_column_data();
    void folder_column();
    void editing_rebuilds_the_destination_data();
    void editing_rebuilds_the_destination();
    void apply_without_edits_keeps_the_plan();
    void remove_rows_2_and_5_then_edit();
    void remove_everything_and_nothing();
    void looks();
};

// The table keeps plan order, so b.jpg comes before a.txt. Column 0 shows only the file name.
// Column 1 shows the destination's folder relative to kBase, with "." for a file going straight
// into kBase.
void TestPlanDialog::shows_the_plan_in_order()
{
    const Plan plan = {item(kBase + QStringLiteral("/b.jpg"), kBase + QStringLiteral("/Photos/2021/beach.jpg")),
                       item(kBase + QStringLiteral("/a.txt"), kBase + QStringLiteral("/Docs/a.txt")),
                       item(kBase + QStringLiteral("/<img src=x>.png"), kBase + QStringLiteral("/x.png"))};
    CustomizePlanDialog d(plan, kBase);

    QCOMPARE(d.windowTitle(), QStringLiteral("Customize Organization Plan"));
    QCOMPARE(d.table->rowCount(), 3);
    QCOMPARE(d.table->horizontalHeaderItem(0)->text(), QStringLiteral("File"));
    QCOMPARE(d.table->horizontalHeaderItem(1)->text(), QStringLiteral("Destination Folder (relative)"));
    QCOMPARE(cell(d, 0, 0), QStringLiteral("b.jpg"));
    QCOMPARE(cell(d, 1, 0), QStringLiteral("a.txt"));
    QCOMPARE(cell(d, 2, 0), QStringLiteral("<img src=x>.png"));
    QCOMPARE(cell(d, 0, 1), QStringLiteral("Photos/2021"));
    QCOMPARE(cell(d, 1, 1), QStringLiteral("Docs"));
    QCOMPARE(cell(d, 2, 1), QStringLiteral("."));
    // The file cell's tooltip carries the full source path.
    QCOMPARE(d.table->item(1, 0)->toolTip(), kBase + QStringLiteral("/a.txt"));
    // A name that looks like markup is shown as typed in its tooltip, not rendered.
    QTextDocument shown;
    shown.setHtml(d.table->item(2, 0)->toolTip());
    QCOMPARE(shown.toPlainText(), kBase + QStringLiteral("/<img src=x>.png"));
    // Only the folder column is editable; the file name can't be changed from the table.
    QVERIFY(!(d.table->item(0, 0)->flags() & Qt::ItemIsEditable));
    QVERIFY(d.table->item(0, 1)->flags() & Qt::ItemIsEditable);
    QCOMPARE(d.count_lbl->text(), QStringLiteral("3 moves"));

    CustomizePlanDialog one({plan.first()}, kBase);
    // The label is not singularised: a one-row plan reads "1 moves".
    QCOMPARE(one.count_lbl->text(), QStringLiteral("1 moves"));
}

// Rows trace how a destination becomes the folder cell: the destination's directory, made relative
// only when it is kBase or lies under it by whole path components. Example: kBase + "2/a.jpg"
// starts with kBase's characters, but its folder /home/u/Messy2 is not inside kBase, so it is
// shown absolute.
void TestPlanDialog::folder_column_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("shown");
    QTest::newRow("base itself") << kBase + QStringLiteral("/a.jpg") << QStringLiteral(".");
    QTest::newRow("nested") << kBase + QStringLiteral("/A/B/a.jpg") << QStringLiteral("A/B");
    QTest::newRow("outside") << QStringLiteral("/srv/other/a.jpg") << QStringLiteral("/srv/other");
    QTest::newRow("sibling with the base as prefix") << kBase + QStringLiteral("2/a.jpg")
                                                     << kBase + QStringLiteral("2");
    // Repeated separators collapse, so "//A///a.jpg" under kBase shows as A.
    QTest::newRow("repeated separators") << kBase + QStringLiteral("//A///a.jpg") << QStringLiteral("A");
    // The comparison is case-sensitive: lower-case "messy" counts as outside the base.
    QTest::newRow("case differs") << QStringLiteral("/home/u/messy/A/a.jpg") << QStringLiteral("/home/u/messy/A");
    // An empty destination gives an empty cell, not ".".
    QTest::newRow("empty") << QString() << QString();
}

// Runs once per row above with a one-item plan, so row 0, column 1 is the cell under test.
void TestPlanDialog::folder_column()
{
    QFETCH(QString, destination);
    QFETCH(QString, shown);
    CustomizePlanDialog d({item(kBase + QStringLiteral("/a.jpg"), destination)}, kBase);
    QCOMPARE(cell(d, 0, 1), shown);
}

// Each row gives the edited item's source and destination, the text typed into its folder cell,
// and the destination get_plan() must then report. The new destination joins the typed folder with
// the source's file name, not the proposed name. Example: typing Pictures for a file proposed as
// "Photos/2021-07 Beach day.jpg" gives kBase/Pictures/IMG_0001.jpg.
void TestPlanDialog::editing_rebuilds_the_destination_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    const QString src = kBase + QStringLiteral("/IMG_0001.jpg");
    const QString renamed = kBase + QStringLiteral("/Photos/2021-07 Beach day.jpg");
    // ".", empty and blank input all put the file directly in kBase.
    QTest::newRow("dot") << src << renamed << QStringLiteral(".") << kBase + QStringLiteral("/IMG_0001.jpg");
    QTest::newRow("empty") << src << renamed << QString() << kBase + QStringLiteral("/IMG_0001.jpg");
    QTest::newRow("spaces only") << src << renamed << QStringLiteral("   ") << kBase + QStringLiteral("/IMG_0001.jpg");
    QTest::newRow("renamed file keeps its own name")
        << src << renamed << QStringLiteral("Pictures") << kBase + QStringLiteral("/Pictures/IMG_0001.jpg");
    QTest::newRow("outside brought under the base")
        << src << QStringLiteral("/srv/other/x.jpg") << QStringLiteral("Trips/2020")
        << kBase + QStringLiteral("/Trips/2020/IMG_0001.jpg");
    QTest::newRow("trimmed, separators collapsed")
        << src << renamed << QStringLiteral("  A//B/ ") << kBase + QStringLiteral("/A/B/IMG_0001.jpg");
    // An absolute folder is used as typed instead of being joined to kBase.
    QTest::newRow("absolute folder replaces the base")
        << src << renamed << QStringLiteral("/srv/photos") << QStringLiteral("/srv/photos/IMG_0001.jpg");
    // ".." is not resolved, so the joined path can point outside kBase.
    QTest::newRow("dot-dot kept as typed")
        << src << renamed << QStringLiteral("../Sorted") << kBase + QStringLiteral("/../Sorted/IMG_0001.jpg");
    // With no source path there is no file name to append, so the destination is the folder
    // itself.
    QTest::newRow("no source: the folder itself") << QString() << renamed << QStringLiteral("Misc")
                                                  << kBase + QStringLiteral("/Misc");
}

// An unedited row comes first, so the checks also show that an edit at row 1 changes only that
// entry. The edited entry keeps its source and reason, and only its destination is rebuilt.
void TestPlanDialog::editing_rebuilds_the_destination()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    const Plan plan = {item(kBase + QStringLiteral("/other.txt"), kBase + QStringLiteral("/Docs/other.txt")),
                       item(source, destination, QStringLiteral("why"))};
    CustomizePlanDialog d(plan, kBase);
    // The dialog is shown before edit_folder opens an editor in its table.
    d.show();
    edit_folder(d, 1, typed);

    const Plan edited = d.get_plan();
    QCOMPARE(edited.size(), 2);
    QCOMPARE(edited.at(1).proposed_destination, expected);
    QCOMPARE(edited.at(1).original_path, source);
    QCOMPARE(edited.at(1).reason, QStringLiteral("why"));
    QCOMPARE(edited.at(0), plan.at(0)); // the other row is untouched
    QCOMPARE(cell(d, 1, 1), typed);     // the cell keeps what was typed
}

// Accepting without edits returns a plan equal to the input. Here that plan includes an item
// carrying an extra entry and one whose destination lies outside kBase.
void TestPlanDialog::apply_without_edits_keeps_the_plan()
{
    PlanItem extra = item(kBase + QStringLiteral("/a.jpg"), kBase + QStringLiteral("/a.jpg"));
    extra.extra.insert(QStringLiteral("confidence"), 0.9);
    const Plan plan = {extra, item(kBase + QStringLiteral("/b.jpg"), QStringLiteral("/srv/b.jpg"))};
    CustomizePlanDialog d(plan, kBase);
    d.show();
    QTest::mouseClick(d.apply_btn, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.get_plan(), plan);
}

// Six items f1..f6 each go to D<n>. Selecting zero-based rows 1 and 4 removes f2 and f5, leaving
// f1, f3, f4 and f6.
void TestPlanDialog::remove_rows_2_and_5_then_edit()
{
    Plan plan;
    for (int i = 1; i <= 6; ++i)
        plan << item(kBase + QStringLiteral("/f%1.txt").arg(i), kBase + QStringLiteral("/D%1/f%1.txt").arg(i));
    CustomizePlanDialog d(plan, kBase);
    d.show();

    select_rows(d.table, {1, 4});
    QTest::mouseClick(d.remove_btn, Qt::LeftButton);

    const Plan left = d.get_plan();
    QCOMPARE(left.size(), 4);
    QCOMPARE(d.table->rowCount(), 4);
    QCOMPARE(d.count_lbl->text(), QStringLiteral("4 moves"));
    // Holds 1-based file numbers, hence kept.at(row) - 1 when indexing the original plan.
    const QList<int> kept = {1, 3, 4, 6};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(left.at(row), plan.at(kept.at(row) - 1));
        QCOMPARE(cell(d, row, 0), QStringLiteral("f%1.txt").arg(kept.at(row)));
        QCOMPARE(cell(d, row, 1), QStringLiteral("D%1").arg(kept.at(row)));
    }

    // Row 2 now shows f4: an edit there must change f4's entry and nothing else.
    edit_folder(d, 2, QStringLiteral("Moved"));
    const Plan edited = d.get_plan();
    QCOMPARE(edited.at(2).original_path, kBase + QStringLiteral("/f4.txt"));
    // The typed folder is joined to kBase with f4's own file name.
    QCOMPARE(edited.at(2).proposed_destination, kBase + QStringLiteral("/Moved/f4.txt"));
    QCOMPARE(edited.at(1), left.at(1));
    QCOMPARE(edited.at(3), left.at(3));
}

// Removing with no selection leaves the plan and label unchanged. Removing every row empties the
// table and shows "0 moves", and the dialog still accepts and returns an empty plan.
void TestPlanDialog::remove_everything_and_nothing()
{
    const Plan plan = {item(kBase + QStringLiteral("/a"), kBase + QStringLiteral("/x/a")),
                       item(kBase + QStringLiteral("/b"), kBase + QStringLiteral("/x/b"))};
    CustomizePlanDialog d(plan, kBase);
    d.show();

    d.table->clearSelection();
    d.remove_selected();
    QCOMPARE(d.get_plan(), plan);
    QCOMPARE(d.count_lbl->text(), QStringLiteral("2 moves"));

    d.table->selectAll();
    d.remove_selected();
    QCOMPARE(d.table->rowCount(), 0);
    QCOMPARE(d.count_lbl->text(), QStringLiteral("0 moves"));
    QTest::mouseClick(d.apply_btn, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(d.get_plan().isEmpty());
}

void TestPlanDialog::looks()
{
    CustomizePlanDialog d({item(kBase + QStringLiteral("/a"), kBase + QStringLiteral("/x/a"))}, kBase);
    // Only lower bounds are checked, so the dialog may open larger.
    QVERIFY(d.minimumWidth() >= 780 && d.minimumHeight() >= 520);
    QVERIFY(d.isModal());
    QVERIFY(!d.table->verticalHeader()->isVisible());
    QVERIFY(!d.table->showGrid());
    // With sorting off, row indexes stay equal to plan indexes, which the removal and edit tests
    // rely on.
    QVERIFY(!d.table->isSortingEnabled());
    QCOMPARE(d.table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(d.table->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The folder column's foreground colour is compared as an exact colour value.
    QCOMPARE(d.table->item(0, 1)->foreground().color(), QColor(QStringLiteral("#9ec7ff")));
    QCOMPARE(d.remove_btn->text(), QStringLiteral("Remove Selected"));
    QCOMPARE(d.apply_btn->text(), QStringLiteral("Apply Changes"));
    QCOMPARE(d.cancel_btn->text(), QStringLiteral("Cancel"));
    QCOMPARE(d.apply_btn->height(), 34);

    d.show();
    QTest::mouseClick(d.cancel_btn, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestPlanDialog)
#include "test_plan_dialog.moc"
