/*
 * Shows a modal table of a plan's moves, one row per PlanItem, in which the user can retype a
 * destination folder or drop moves. The dialog keeps its own _plan list and fills the table from
 * it once at construction. Edits to the folder column are written back into that list through
 * itemChanged. Remove Selected deletes rows from the table and the list together, so table row i
 * always matches plan entry i. Destinations are displayed relative to the base path. On each edit
 * they are rebuilt from the base path, the typed folder and the original file name. Accepting only
 * closes the dialog; _plan holds the edited moves.
 */
#include "ui/plan_customize_dialog.h"

#include "ui/organizer_paths.h"
#include "ui/organizer_widgets.h"
#include "ui/app_style.h"
#include "ui/palette.h"

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QString L(const char *s) { return QLatin1String{s}; }
} // namespace

CustomizePlanDialog::CustomizePlanDialog(const QList<PlanItem> &plan, const QString &base_path,
                                         QWidget *parent)
    : QDialog(parent), _base_path(base_path), _plan(plan)
{
    // init_ui must run first, because _fill_table writes into table and count_lbl, which init_ui
    // creates.
    init_ui();
    _fill_table();
}

void CustomizePlanDialog::init_ui()
{
    setWindowTitle(QStringLiteral("Customize Organization Plan"));
    setMinimumSize(780, 520);
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(L(palette::BG_APP)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Customize Organization Plan"), this);
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 700; color: %1; "
                                        "background: transparent; }")
                             .arg(L(palette::FG)));
    layout->addWidget(title);

    auto *subtitle = new QLabel(QStringLiteral("Edit the destination folder for any file, or remove moves "
                                               "you don't want. Click OK to apply your changes."),
                                this);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; color: %1; background: transparent; }")
                                .arg(L(palette::FG_MUTED)));
    layout->addWidget(subtitle);

    auto *tools = new QHBoxLayout();
    remove_btn = new QPushButton(QStringLiteral("Remove Selected"), this);
    remove_btn->setFixedHeight(28);
    remove_btn->setCursor(Qt::PointingHandCursor);
    remove_btn->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                             "border-radius: 6px; font-size: 11px; padding: 0px 10px; }"
                                             "QPushButton:hover { background: %4; }")
                                  .arg(style::rgba(palette::DANGER, 0.15), L(palette::DANGER),
                                       style::rgba(palette::DANGER, 0.35), style::rgba(palette::DANGER, 0.25)));
    connect(remove_btn, &QPushButton::clicked, this, &CustomizePlanDialog::remove_selected);
    tools->addWidget(remove_btn);
    tools->addStretch();
    count_lbl = new QLabel(this);
    count_lbl->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; color: %1; background: transparent; }")
                                 .arg(L(palette::FG_MUTED)));
    tools->addWidget(count_lbl);
    layout->addLayout(tools);

    // Rows are matched to plan entries purely by index, in _on_item_changed and remove_selected.
    // That is why sorting is turned off below: a re-sorted table would edit or remove the wrong
    // entries.
    table = new QTableWidget(0, 2, this);
    table->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Destination Folder (relative)")});
    table->horizontalHeader()->setSectionResizeMode(FILE_COLUMN, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(FOLDER_COLUMN, QHeaderView::Stretch);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Row selection together with extended selection lets remove_selected collect several whole
    // rows at once.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Editing starts on a double click or a click on an already selected cell. File-column items
    // have their editable flag cleared in _fill_table, so only destination folders can be edited.
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->setSortingEnabled(false);
    table->setStyleSheet(
        QStringLiteral("QTableWidget { background: %1; alternate-background-color: rgba(255,255,255,0.02); "
                       "border: none; border-radius: 8px; color: %2; font-size: 12px; "
                       "gridline-color: rgba(255,255,255,0.04); }"
                       "QTableWidget::item { padding: 6px 10px; border-radius: 0px; }"
                       "QTableWidget::item:selected { background: %3; color: %4; }"
                       "QTableWidget::item:hover { background: rgba(255,255,255,0.03); }"
                       "QHeaderView::section { background: %5; color: %6; font-size: 10px; font-weight: 600; "
                       "letter-spacing: 0.8px; border: none; padding: 6px 10px; }")
            .arg(L(palette::BG_PANEL), L(palette::FG), L(palette::ACC_DEEP), L(palette::ACCENT),
                 L(palette::BG_RAISED), L(palette::FG_MUTED)));
    // itemChanged also fires for setItem and removeRow, which is why _fill_table and
    // remove_selected block the table's signals while they work.
    connect(table, &QTableWidget::itemChanged, this, &CustomizePlanDialog::_on_item_changed);
    layout->addWidget(table, 1);

    auto *footer = new QHBoxLayout();
    footer->addStretch();
    cancel_btn = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_btn->setFixedHeight(34);
    cancel_btn->setCursor(Qt::PointingHandCursor);
    cancel_btn->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; "
                                             "border: 1px solid rgba(255,255,255,0.1); border-radius: 7px; "
                                             "font-size: 12px; padding: 0px 18px; }"
                                             "QPushButton:hover { color: %2; border: 1px solid rgba(255,255,255,0.2); }")
                                  .arg(L(palette::FG_MUTED), L(palette::FG)));
    // Cancel and Apply only close the dialog with reject or accept; neither touches _plan.
    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel_btn);

    apply_btn = new QPushButton(QStringLiteral("Apply Changes"), this);
    apply_btn->setFixedHeight(34);
    apply_btn->setCursor(Qt::PointingHandCursor);
    apply_btn->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; "
                                            "border: 1px solid rgba(112,184,216,0.3); border-radius: 7px; "
                                            "font-size: 12px; font-weight: 600; padding: 0px 22px; }"
                                            "QPushButton:hover { background: rgba(112,184,216,0.18); }")
                                 .arg(L(palette::ACC_DEEP), L(palette::ACCENT)));
    connect(apply_btn, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(apply_btn);
    layout->addLayout(footer);
}

void CustomizePlanDialog::_fill_table()
{
    // Blocks itemChanged while filling. Otherwise _on_item_changed would rebuild every destination
    // from its displayed folder text during setup.
    const QSignalBlocker blocker(table);
    table->setRowCount(int(_plan.size()));
    for (int row = 0; row < _plan.size(); ++row) {
        const PlanItem &item = _plan.at(row);

        // The cell shows only the file name; the full original path goes into the tooltip, escaped
        // if it looks like markup.
        auto *file = new QTableWidgetItem(orgpaths::name(item.original_path));
        file->setToolTip(plain_tooltip(item.original_path));
        file->setFlags(file->flags() & ~Qt::ItemIsEditable);
        file->setForeground(QBrush(QColor(QLatin1String{palette::FG})));
        table->setItem(row, FILE_COLUMN, file);

        // An empty destination shows as an empty cell. Otherwise the cell shows the destination's
        // parent folder in display form relative to the base path.
        const QString folder = item.proposed_destination.isEmpty()
                                   ? QString()
                                   : orgpaths::display_folder(orgpaths::parent(item.proposed_destination),
                                                              _base_path);
        auto *dest = new QTableWidgetItem(folder);
        dest->setForeground(QBrush(QColor(QLatin1String{palette::ACCENT})));
        table->setItem(row, FOLDER_COLUMN, dest);
    }
    _update_count();
}

void CustomizePlanDialog::_update_count()
{
    // Counts plan entries, which stays equal to the table's row count because removals update
    // both.
    count_lbl->setText(QStringLiteral("%1 moves").arg(_plan.size()));
}

void CustomizePlanDialog::_on_item_changed(QTableWidgetItem *item)
{
    // Only the folder column feeds the plan; file-column items are read-only, so they cannot
    // trigger an edit here.
    if (!item || item->column() != FOLDER_COLUMN)
        return;
    const int row = item->row();
    // Ignores a row index that has no matching plan entry.
    if (row < 0 || row >= _plan.size())
        return;
    PlanItem &entry = _plan[row];
    // Trimming keeps stray leading or trailing spaces out of the rebuilt path.
    const QString folder = item->text().trimmed();
    // The whole destination is rebuilt from the base path, the edited folder and the original file
    // name. The file keeps its name and only its folder changes, and an earlier edit to the same
    // row is fully replaced.
    entry.proposed_destination = orgpaths::join(_base_path, folder, orgpaths::name(entry.original_path));
}

void CustomizePlanDialog::remove_selected()
{
    // selectedIndexes yields one index per selected cell, so a fully selected two-column row
    // appears twice; the set keeps each row once.
    QSet<int> unique;
    for (const QModelIndex &index : table->selectionModel()->selectedIndexes())
        unique.insert(index.row());
    QList<int> rows(unique.begin(), unique.end());
    // Removing from the highest row down keeps the lower indices valid. For rows {1, 3}, removing
    // 3 first leaves row 1 in place, whereas removing 1 first would shift the old row 3 to 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    {
        // Blocked while rows go away so itemChanged cannot reach _on_item_changed with shifting
        // row numbers.
        const QSignalBlocker blocker(table);
        for (const int row : rows) {
            table->removeRow(row);
            // The same index is dropped from _plan, keeping each plan entry paired with its table
            // row.
            if (row < _plan.size())
                _plan.removeAt(row);
        }
    }
    // Updates the label to the number of moves that remain after the removals.
    _update_count();
}
