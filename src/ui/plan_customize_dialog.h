#pragma once

#include "core/ai_agent.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The plan editor: one table row per move, in plan order. The user may retype the
// destination folder of any move or remove moves. The dialog edits its own copy of the
// plan; the caller takes get_plan() only after the dialog was accepted.
class CustomizePlanDialog : public QDialog {
    Q_OBJECT
public:
    CustomizePlanDialog(const QList<PlanItem> &plan, const QString &base_path,
                        QWidget *parent = nullptr);

    QList<PlanItem> get_plan() const { return _plan; }

    QTableWidget *table = nullptr;
    QLabel *count_lbl = nullptr;
    QPushButton *remove_btn = nullptr;
    QPushButton *cancel_btn = nullptr;
    QPushButton *apply_btn = nullptr;

    static constexpr int FILE_COLUMN = 0;
    static constexpr int FOLDER_COLUMN = 1;

public slots:
    void remove_selected();

private slots:
    void _on_item_changed(QTableWidgetItem *item);

private:
    void init_ui();
    void _fill_table();
    void _update_count();

    QString _base_path;
    QList<PlanItem> _plan;
};
