#pragma once

#include "core/ai_agent.h"
#include "core/file_info.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class AIExecutorThread;
class AIPlannerThread;
class FileScannerThread;
class OrganizerDialogs;
class PanelFrame;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTextEdit;
class QThread;
class QTreeView;
class ServerPlannerThread;
class StepCard;

// The AI Organizer view: analyse a folder, ask a planner (the planning service when an
// access token is configured, otherwise a model provider) for a plan of moves, show it as
// a destination tree, let the user edit it, and carry it out after a confirmation.
class OrganizerTab : public QWidget {
    Q_OBJECT
public:
    explicit OrganizerTab(QWidget *parent = nullptr);
    // Stops any worker still running (an executor finishes the move in hand first) and
    // waits for it, so closing mid-job is safe.
    ~OrganizerTab() override;

    // Replaces the object that opens modal dialogs (tests answer them this way).
    void set_dialogs(std::unique_ptr<OrganizerDialogs> dialogs);

    // --- state ---
    QString current_path;
    FileInfoList analyzed_files;
    Plan plan;
    QPointer<FileScannerThread> scanner_thread;
    QPointer<QThread> planner_thread; // an AIPlannerThread or a ServerPlannerThread
    QPointer<AIExecutorThread> executor_thread;

    // --- widgets ---
    QWidget *path_input = nullptr;
    QLabel *path_text = nullptr;
    QPushButton *browse_btn = nullptr;
    StepCard *step1 = nullptr;
    StepCard *step2 = nullptr;
    StepCard *step3 = nullptr;
    QPushButton *btn_scan = nullptr;
    QPushButton *btn_generate = nullptr;
    QPushButton *btn_execute = nullptr;
    QPushButton *btn_reset = nullptr;
    PanelFrame *plan_panel = nullptr;
    QWidget *_plan_placeholder = nullptr;
    QTreeView *tree_view = nullptr;
    QStandardItemModel *tree_model = nullptr;
    QPushButton *customize_btn = nullptr;
    QLabel *plan_count_lbl = nullptr;
    PanelFrame *log_panel = nullptr;
    QTextEdit *log_text = nullptr;
    QLabel *log_count_lbl = nullptr;

    // A new push button in one of the looks "default", "success" or "ghost".
    static QPushButton *_action_btn(const QString &text, const QString &style = QStringLiteral("default"));
    static QWidget *_build_plan_placeholder();

signals:
    void status_updated(const QString &text);
    void progress_updated(int current, int total);

public slots:
    void browse_folder();
    void start_scan();
    void generate_plan();
    void execute_plan();
    void reset();
    void _open_customize_dialog();

    void on_scan_complete(const FileInfoList &files);
    void on_plan_ready(const Plan &plan);
    void _on_server_error(const QString &err);
    void on_plan_error(const QString &err);
    void log(const QString &message);
    void on_execution_complete();

public:
    void _start_local_ai_plan();
    void build_tree(const Plan &plan);
    void _log_styled(const QString &message, const QString &level = QString());

private:
    void init_ui();
    void _update_log_count();
    void _adopt_worker(QThread *worker);
    bool _is_current(QThread *worker, quint64 epoch, QThread *handle) const;
    Plan _keep_analysed(const Plan &received);

    std::unique_ptr<OrganizerDialogs> _dialogs;
    // Bumped when a folder is chosen or the view starts over: results of jobs started
    // before that are dropped when they arrive.
    quint64 _epoch = 0;
    // Every worker started and not yet finished, so that none is destroyed while running.
    QList<QPointer<QThread>> _workers;
};
