/*
 * Drives the three-step organizer view: a chosen folder is scanned on a FileScannerThread, and the
 * file list goes to a ServerPlannerThread, or to a local AIPlannerThread when there is no token or
 * the server cannot be reached. The returned plan is filtered, shown as a tree, optionally edited,
 * then carried out by an AIExecutorThread. Workers are tracked in _workers and deleted when their
 * thread finishes or the view is destroyed. Nearly every worker signal is checked against the
 * current handle and the _epoch counter, which browse_folder and reset bump, so results from a
 * superseded job are dropped. Modal dialogs go through the replaceable _dialogs object.
 */
#include "ui/organizer_tab.h"

#include "core/config_store.h"
#include "core/scanner.h"
#include "core/server_ai.h"
#include "ui/organizer_dialogs.h"
#include "ui/organizer_paths.h"
#include "ui/organizer_widgets.h"
#include "ui/app_style.h"
#include "ui/palette.h"
#include "ui/plan_customize_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcOrganizerTab, "ui.organizer_tab")

namespace {

// Wraps a Latin-1 C string, such as a palette colour, as a QString so it can feed QString::arg.
QString L(const char *s) { return QLatin1String{s}; }

// Config keys: the server access token and an override of the server's API base.
const QString kTokenKey = QStringLiteral("CORVANE_TOKEN");
const QString kApiKey = QStringLiteral("CORVANE_API");

// Shared between _action_btn's looks: the parts every action button has.
const QString kActionBase = QStringLiteral("border-radius: 9px; font-size: 13px; padding-top: 0px; "
                                           "padding-bottom: 0px;");

// Key under which plan paths are matched to analysed files: forward slashes, cleaned, and
// lower-cased on Windows, where names compare without case; e.g. "C:\Foo\.\a.txt" becomes
// "c:/foo/a.txt".
QString path_key(const QString &path)
{
    QString key = QDir::cleanPath(QDir::fromNativeSeparators(path));
#ifdef Q_OS_WIN
    key = key.toLower();
#endif
    return key;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

OrganizerTab::OrganizerTab(QWidget *parent)
    : QWidget(parent), _dialogs(std::make_unique<OrganizerDialogs>())
{
    // Plan and FileInfoList values travel from worker threads in queued signals, so their
    // metatypes are registered before any worker is connected.
    register_plan_metatypes();
    qRegisterMetaType<FileInfoList>();
    init_ui();
}

OrganizerTab::~OrganizerTab()
{
    // Ask every worker to stop first, then let each finish: a scanner stops between files,
    // an executor after the move in hand, a planner aborts its request.
    for (const QPointer<QThread> &worker : std::as_const(_workers)) {
        if (auto *scanner = qobject_cast<FileScannerThread *>(worker.data()))
            scanner->cancel();
        else if (auto *executor = qobject_cast<AIExecutorThread *>(worker.data()))
            executor->cancel();
    }
    for (const QPointer<QThread> &worker : std::as_const(_workers)) {
        if (worker) {
            // Disconnecting first keeps the finished handler from touching this half-destroyed
            // view or scheduling a second deletion of the same worker.
            worker->disconnect(this);
            delete worker.data(); // each worker's destructor waits for its thread
        }
    }
}

// A null argument is ignored, so _dialogs never becomes null.
void OrganizerTab::set_dialogs(std::unique_ptr<OrganizerDialogs> dialogs)
{
    if (dialogs)
        _dialogs = std::move(dialogs);
}

// Builds a 34 px action button: "success" gives the mint execute look, "ghost" the plain reset
// look, and any other text the neutral default.
QPushButton *OrganizerTab::_action_btn(const QString &text, const QString &style)
{
    auto *btn = new QPushButton(text);
    btn->setFixedHeight(34);
    btn->setCursor(Qt::PointingHandCursor);

    // A disabled button is drawn at 40 % opacity: every colour of its look at 0.4 alpha.
    if (style == u"success") {
        btn->setStyleSheet(
            QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                           "stop:1 rgba(127,211,176,0.16)); color: #dffaef; border: 1px solid %2; "
                           "font-weight: 500; padding-left: 18px; padding-right: 18px; %3 }"
                           "QPushButton:hover:enabled { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                           "stop:0 %4, stop:1 rgba(127,211,176,0.22)); }"
                           "QPushButton:disabled { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                           "stop:0 %5, stop:1 rgba(127,211,176,0.064)); color: rgba(223,250,239,0.4); "
                           "border: 1px solid %6; }")
                .arg(style::rgba(palette::MINT, 0.28), style::rgba(palette::MINT, 0.40), kActionBase,
                     style::rgba(palette::MINT, 0.36), style::rgba(palette::MINT, 0.112),
                     style::rgba(palette::MINT, 0.16)));
    } else if (style == u"ghost") {
        btn->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.04); color: %1; "
                                          "border: 1px solid rgba(255,255,255,0.1); padding-left: 14px; "
                                          "padding-right: 14px; %2 }"
                                          "QPushButton:hover { background: rgba(255,255,255,0.08); color: %3; }")
                               .arg(L(palette::FG_MUTED), kActionBase, L(palette::FG)));
    } else {
        btn->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.04); color: %1; "
                                          "border: 1px solid rgba(255,255,255,0.1); font-weight: 500; "
                                          "padding-left: 14px; padding-right: 14px; %2 }"
                                          "QPushButton:hover:enabled { background: rgba(255,255,255,0.08); "
                                          "border: 1px solid rgba(255,255,255,0.16); }"
                                          "QPushButton:disabled { background: rgba(255,255,255,0.016); "
                                          "color: %3; border: 1px solid rgba(255,255,255,0.04); }")
                               .arg(L(palette::FG), kActionBase, style::rgba(palette::FG, 0.4)));
    }
    return btn;
}

// A centred 340 px column with icon, title and hint, shown in the plan panel until build_tree
// hides it, and again after reset.
QWidget *OrganizerTab::_build_plan_placeholder()
{
    auto *placeholder = new QWidget();
    placeholder->setObjectName(QStringLiteral("planPlaceholder"));
    placeholder->setStyleSheet(QStringLiteral("QWidget#planPlaceholder { background: transparent; }"));
    placeholder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *row = new QHBoxLayout(placeholder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();

    auto *column = new QWidget(placeholder);
    column->setObjectName(QStringLiteral("planPlaceholderColumn"));
    column->setStyleSheet(QStringLiteral("QWidget#planPlaceholderColumn { background: transparent; }"));
    column->setFixedWidth(340);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->setAlignment(Qt::AlignVCenter);

    auto *icon = new QLabel(QStringLiteral("✦"), column);
    icon->setFixedSize(54, 54);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("QLabel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                                       "stop:1 %2); border: 1px solid %3; border-radius: 14px; font-size: 22px; "
                                       "color: %4; }")
                            .arg(style::rgba(palette::ACCENT, 0.18), style::rgba(palette::ACCENT, 0.04),
                                 style::rgba(palette::ACCENT, 0.22), L(palette::ACCENT)));
    col->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("No plan generated yet"), column);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("QLabel { background: transparent; font-size: 16px; font-weight: 600; "
                                        "letter-spacing: -0.3px; color: %1; }")
                             .arg(L(palette::FG)));
    col->addWidget(title, 0, Qt::AlignHCenter);

    const QString hint = QStringLiteral("Run Analyse → Generate AI Plan.\nThe proposed tree appears here — "
                                        "inspect, expand, and override.");
    auto *text = new QLabel(column);
    text->setTextFormat(Qt::RichText);
    text->setText(QStringLiteral("<div style=\"line-height:160%;\">%1</div>")
                      .arg(hint.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(
        QStringLiteral("QLabel { background: transparent; font-size: 13px; color: #c8d0e0; }"));
    col->addWidget(text, 0, Qt::AlignHCenter);

    row->addWidget(column, 0, Qt::AlignVCenter);
    row->addStretch();
    return placeholder;
}

// Builds the page inside a scroll area in the numbered order, then wires the buttons. Scan,
// generate and execute start disabled and are enabled in turn by browse_folder, on_scan_complete
// and on_plan_ready; Start over and Customize stay hidden until there is something to reset or
// customise.
void OrganizerTab::init_ui()
{
    setObjectName(QStringLiteral("organizerTab"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#organizerTab { background: %1; }").arg(L(palette::BG_APP)));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    root->addWidget(scroll);

    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("organizerPage"));
    page->setStyleSheet(QStringLiteral("QWidget#organizerPage { background: transparent; }"));
    scroll->setWidget(page);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(16);

    // 1. Heading
    auto *heading = new QLabel(page);
    heading->setTextFormat(Qt::RichText);
    heading->setText(QStringLiteral("<span style=\"font-size:38px; font-weight:300; letter-spacing:-1px; "
                                    "color:%1;\">AI </span>"
                                    "<span style=\"font-size:38px; font-weight:300; font-style:italic; "
                                    "color:%2;\">Smart</span>"
                                    "<span style=\"font-size:38px; font-weight:300; letter-spacing:-1px; "
                                    "color:%1;\"> Organizer</span>")
                         .arg(L(palette::FG), L(palette::ACCENT)));
    heading->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    layout->addWidget(heading);

    // 2. Description
    auto *desc = new QLabel(page);
    desc->setTextFormat(Qt::RichText);
    desc->setText(QStringLiteral("<div style=\"line-height:160%;\">%1</div>")
                      .arg(QStringLiteral("Let Corvane propose a clean folder taxonomy for any directory — images "
                                          "sorted by date and subject, documents by type, videos by year. Review "
                                          "the proposed tree before a single byte moves.")
                               .toHtmlEscaped()));
    desc->setWordWrap(true);
    desc->setStyleSheet(QStringLiteral("QLabel { background: transparent; font-size: 10.125pt; /* 13.5 px */ color: %1; }")
                            .arg(L(palette::FG_MUTED)));
    layout->addWidget(desc);

    // 3. Folder picker row
    auto *picker = new QHBoxLayout();
    picker->setSpacing(10);
    auto *input = new QFrame(page);
    input->setObjectName(QStringLiteral("orgPathInput"));
    input->setFixedHeight(48);
    input->setStyleSheet(QStringLiteral("QFrame#orgPathInput { background: rgba(255,255,255,0.035); "
                                        "border: 1px solid rgba(255,255,255,0.1); border-radius: 12px; }"));
    // path_input is restyled with an accent border once a folder is chosen.
    path_input = input;
    auto *input_layout = new QHBoxLayout(input);
    input_layout->setContentsMargins(12, 0, 12, 0);
    input_layout->setSpacing(8);
    auto *glyph = new QLabel(QStringLiteral("📁"), input);
    glyph->setStyleSheet(QStringLiteral("QLabel { background: transparent; font-size: 13px; }"));
    input_layout->addWidget(glyph);
    path_text = new QLabel(QStringLiteral("Select folder to organize…"), input);
    path_text->setTextFormat(Qt::PlainText);
    path_text->setStyleSheet(QStringLiteral("QLabel { background: transparent; font-size: 10.125pt; /* 13.5 px */ color: %1; }")
                                 .arg(L(palette::FG_FAINT)));
    // A long folder path is cut off at the field's edge instead of widening the view.
    path_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    input_layout->addWidget(path_text, 1);
    picker->addWidget(input, 1);

    browse_btn = new QPushButton(QStringLiteral("Browse…"), page);
    browse_btn->setFixedHeight(48);
    browse_btn->setMinimumWidth(90);
    browse_btn->setCursor(Qt::PointingHandCursor);
    browse_btn->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.04); color: %1; "
                                             "border: 1px solid rgba(255,255,255,0.1); border-radius: 9px; "
                                             "font-size: 13px; font-weight: 500; padding-left: 16px; "
                                             "padding-right: 16px; padding-top: 0px; padding-bottom: 0px; }"
                                             "QPushButton:hover { background: rgba(255,255,255,0.08); }")
                                  .arg(L(palette::FG)));
    picker->addWidget(browse_btn);
    layout->addLayout(picker);

    // 4. Step cards
    auto *steps = new QHBoxLayout();
    steps->setSpacing(10);
    step1 = new StepCard(QStringLiteral("1"), QStringLiteral("Analyse Folder"),
                         QStringLiteral("Index metadata, EXIF, and types"), QStringLiteral("active"), page);
    step2 = new StepCard(QStringLiteral("2"), QStringLiteral("Generate AI Plan"),
                         QStringLiteral("Propose destination taxonomy"), QStringLiteral("pending"), page);
    step3 = new StepCard(QStringLiteral("3"), QStringLiteral("Approve & Execute"), QString(),
                         QStringLiteral("pending"), page);
    steps->addWidget(step1, 1);
    steps->addWidget(step2, 1);
    steps->addWidget(step3, 1);
    layout->addLayout(steps);

    // 5. Action buttons
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch();
    btn_scan = _action_btn(QStringLiteral("⚡  Analyse Folder"));
    btn_generate = _action_btn(QStringLiteral("✦  Generate AI Plan"));
    btn_execute = _action_btn(QStringLiteral("✓  Approve && Execute") /* "&&" shows one "&" */, QStringLiteral("success"));
    btn_reset = _action_btn(QStringLiteral("↺  Start over"), QStringLiteral("ghost"));
    // _action_btn creates the buttons without a parent, so each is handed to the page here.
    for (QPushButton *b : {btn_scan, btn_generate, btn_execute, btn_reset}) {
        b->setParent(page);
        buttons->addWidget(b);
    }
    btn_scan->setEnabled(false);
    btn_generate->setEnabled(false);
    btn_execute->setEnabled(false);
    btn_reset->setVisible(false);
    layout->addLayout(buttons);

    // 6. Plan and log panels
    auto *split = new QHBoxLayout();
    split->setSpacing(14);

    plan_panel = new PanelFrame(QStringLiteral("Proposed Organization"), QStringLiteral("📁"), page);
    plan_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    plan_panel->setMinimumHeight(340); // the page scrolls rather than squeezing the tree away
    customize_btn = new QPushButton(QStringLiteral("Customize"), plan_panel);
    customize_btn->setFixedHeight(26);
    customize_btn->setCursor(Qt::PointingHandCursor);
    customize_btn->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1; "
                                                "font-size: 8.625pt; /* 11.5 px */ padding: 0px 8px; border-radius: 5px; }"
                                                "QPushButton:hover { background: rgba(255,255,255,0.04); color: %2; }")
                                     .arg(L(palette::FG_MUTED), L(palette::FG)));
    customize_btn->setVisible(false);
    plan_panel->add_header_widget(customize_btn);

    const QString pill = QStringLiteral("QLabel { font-size: 10px; font-weight: 600; color: %1; "
                                        "background: rgba(255,255,255,0.05); border-radius: 4px; "
                                        "padding: 2px 7px; }")
                             .arg(L(palette::FG_MUTED));
    plan_count_lbl = new QLabel(QString(), plan_panel);
    plan_count_lbl->setStyleSheet(pill);
    plan_panel->add_header_widget(plan_count_lbl);

    _plan_placeholder = _build_plan_placeholder();
    _plan_placeholder->setParent(plan_panel->body);
    // The placeholder and the tree share the panel body; build_tree and reset each show one and
    // hide the other.
    plan_panel->body_layout->addWidget(_plan_placeholder);

    tree_model = new QStandardItemModel(this);
    tree_view = new QTreeView(plan_panel->body);
    tree_view->setHeaderHidden(true);
    tree_view->setModel(tree_model);
    // The tree is read-only; the plan is edited only through the Customize dialog.
    tree_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_view->setStyleSheet(QStringLiteral("QTreeView { background: transparent; border: none; color: %1; "
                                            "font-size: 12px; padding: 4px; }"
                                            "QTreeView::item { padding: 4px 8px; border-radius: 5px; "
                                            "margin: 1px 4px; color: %2; }"
                                            "QTreeView::item:hover { background: rgba(255,255,255,0.03); color: %1; }"
                                            "QTreeView::item:selected { background: %3; color: %4; }")
                                 .arg(L(palette::FG), L(palette::FG_MUTED), L(palette::ACC_SOFT),
                                      L(palette::ACCENT)));
    tree_view->setVisible(false);
    plan_panel->body_layout->addWidget(tree_view);
    split->addWidget(plan_panel, 2);

    log_panel = new PanelFrame(QStringLiteral("Activity Log"), QStringLiteral("▸"), page);
    // The log panel keeps a fixed width and stretch 0, while the plan panel with stretch 2 takes
    // the remaining width.
    log_panel->setFixedWidth(340);
    log_count_lbl = new QLabel(QStringLiteral("0"), log_panel);
    log_count_lbl->setStyleSheet(pill);
    log_panel->add_header_widget(log_count_lbl);
    log_text = new QTextEdit(log_panel->body);
    log_text->setReadOnly(true);
    log_text->setPlaceholderText(QStringLiteral("> Awaiting first action…"));
    log_text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; padding: 14px; "
                                           "color: %1; font-family: 'Cascadia Code', 'Consolas', monospace; "
                                           "font-size: 11px; }")
                                .arg(L(palette::FG_MUTED)));
    log_panel->body_layout->addWidget(log_text);
    split->addWidget(log_panel, 0);

    layout->addLayout(split, 1);

    // 7. Closing stretch
    layout->addStretch();

    connect(browse_btn, &QPushButton::clicked, this, &OrganizerTab::browse_folder);
    connect(btn_scan, &QPushButton::clicked, this, &OrganizerTab::start_scan);
    connect(btn_generate, &QPushButton::clicked, this, &OrganizerTab::generate_plan);
    connect(btn_execute, &QPushButton::clicked, this, &OrganizerTab::execute_plan);
    connect(btn_reset, &QPushButton::clicked, this, &OrganizerTab::reset);
    connect(customize_btn, &QPushButton::clicked, this, &OrganizerTab::_open_customize_dialog);
}

// ---------------------------------------------------------------------------------------------
// Logging

namespace {

// Appends one paragraph at the end of `edit` (reusing the empty first block of an empty
// log). Line feeds inside a message become line breaks within the paragraph, so every
// entry stays one paragraph.
void append_paragraph(QTextEdit *edit, const QString &text, const QTextCharFormat &format)
{
    QTextDocument *doc = edit->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat block;
    block.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    // A new or cleared document still holds one empty block. Writing into that block, instead of
    // inserting a second one, avoids a blank first line and keeps the block count equal to the
    // number of entries.
    const bool empty = doc->isEmpty() && doc->blockCount() == 1;
    if (empty)
        cursor.setBlockFormat(block);
    else
        cursor.insertBlock(block, QTextCharFormat());
    QString body = text;
    // "\r\n" is replaced before single characters so that it becomes one break, not two.
    body.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    body.replace(u'\n', QChar::LineSeparator);
    body.replace(u'\r', QChar::LineSeparator);
    cursor.insertText(body, format);
    edit->ensureCursorVisible();
}

} // namespace

void OrganizerTab::log(const QString &message)
{
    // Plain entries keep the edit's default colour; the executor's log lines arrive here.
    append_paragraph(log_text, QStringLiteral("> ") + message, QTextCharFormat());
    _update_log_count();
}

void OrganizerTab::_log_styled(const QString &message, const QString &level)
{
    // "ok", "info", "warn" and "err" select the success, accent, warning and danger colours; any
    // other level falls back to the muted colour.
    const char *colour = palette::FG_MUTED;
    if (level == u"ok")
        colour = palette::SUCCESS;
    else if (level == u"info")
        colour = palette::ACCENT;
    else if (level == u"warn")
        colour = palette::WARN;
    else if (level == u"err")
        colour = palette::DANGER;

    // The message goes in as text, never as markup, so names like "<b>" show as typed.
    QTextCharFormat format;
    format.setForeground(QColor(QLatin1String{colour}));
    format.setFontFamilies({QStringLiteral("Cascadia Code"), QStringLiteral("Consolas"),
                            QStringLiteral("monospace")});
    format.setProperty(QTextFormat::FontPixelSize, 11);
    append_paragraph(log_text, QStringLiteral("> ") + message, format);
    _update_log_count();
}

void OrganizerTab::_update_log_count()
{
    // Each entry is one block, so the block count is the entry count. After clear() the document
    // still has one block, which is why reset sets this label to "0" itself.
    log_count_lbl->setText(QString::number(log_text->document()->blockCount()));
}

// ---------------------------------------------------------------------------------------------
// Workers

void OrganizerTab::_adopt_worker(QThread *worker)
{
    // The worker stays listed until its thread ends, then it is removed and scheduled for
    // deletion; the destructor relies on this list to stop and delete anything still running.
    _workers.append(worker);
    connect(worker, &QThread::finished, this, [this, worker] {
        _workers.removeAll(worker);
        worker->deleteLater();
    });
}

bool OrganizerTab::_is_current(QThread *worker, quint64 epoch, QThread *handle) const
{
    // A signal is acted on only if its worker is still the one in its handle and no folder change
    // or reset has bumped _epoch since it started. Example: a scan starts at epoch 3, the user
    // picks another folder (epoch 4), and the old scan's results are dropped.
    return epoch == _epoch && worker == handle;
}

// ---------------------------------------------------------------------------------------------
// Step 1: folder and scan

void OrganizerTab::browse_folder()
{
    // An empty answer means the chooser was cancelled, which leaves the current folder and all
    // state untouched.
    const QString folder = _dialogs->choose_folder(this, QStringLiteral("Select Directory to Organize"));
    if (folder.isEmpty())
        return;

    ++_epoch; // whatever is still running belongs to the previous folder
    current_path = folder;
    path_text->setText(folder);
    path_text->setStyleSheet(QStringLiteral("QLabel { background: transparent; font-size: 10.125pt; /* 13.5 px */ color: %1; }")
                                 .arg(L(palette::FG)));
    path_input->setStyleSheet(QStringLiteral("QFrame#orgPathInput { background: rgba(255,255,255,0.04); "
                                             "border: 1px solid %1; border-radius: 12px; }")
                                  .arg(style::rgba(palette::ACCENT, 0.45)));

    // For a new folder, scanning is the only step offered.
    btn_scan->setEnabled(true);
    btn_generate->setEnabled(false);
    btn_execute->setEnabled(false);

    // The tree, the plan and the scan results belong to the previous folder, so they are discarded
    // and the flow restarts at step 1.
    tree_model->clear();
    plan.clear();
    analyzed_files.clear();

    step1->set_state(QStringLiteral("active"));
    step2->set_state(QStringLiteral("pending"));
    step3->set_state(QStringLiteral("pending"));
}

void OrganizerTab::start_scan()
{
    // Without a folder there is nothing to scan.
    if (current_path.isEmpty())
        return;

    // Exclusions are read from the config on each scan, so edits in settings apply to the next
    // scan.
    const QStringList exclusions = ConfigStore::split_exclusions(ConfigStore::read(QStringLiteral("EXCLUSIONS")));

    // All three steps stay locked while the scan runs; on_scan_complete or the error handler
    // re-enables scanning.
    btn_scan->setEnabled(false);
    btn_generate->setEnabled(false);
    btn_execute->setEnabled(false);

    // The epoch is captured now so the handlers can tell later whether this scan still belongs to
    // the current folder.
    const quint64 epoch = _epoch;
    // The scanner is parented to this view and also adopted, so either its finished handler or the
    // destructor deletes it.
    auto *scanner = new FileScannerThread(current_path, exclusions, this);
    scanner_thread = scanner;
    _adopt_worker(scanner);
    // Progress and status are re-emitted as this view's own signals, but only for the current
    // scan.
    connect(scanner, &FileScannerThread::progress_updated, this, [this, scanner, epoch](int current, int total) {
        if (_is_current(scanner, epoch, scanner_thread))
            emit progress_updated(current, total);
    });
    connect(scanner, &FileScannerThread::status_updated, this, [this, scanner, epoch](const QString &text) {
        if (_is_current(scanner, epoch, scanner_thread))
            emit status_updated(text);
    });
    connect(scanner, &FileScannerThread::scan_complete, this, [this, scanner, epoch](const FileInfoList &files) {
        if (_is_current(scanner, epoch, scanner_thread))
            on_scan_complete(files);
    });
    connect(scanner, &FileScannerThread::error_occurred, this, [this, scanner, epoch](const QString &err) {
        if (!_is_current(scanner, epoch, scanner_thread))
            return;
        _log_styled(QStringLiteral("Scan failed: %1").arg(err), QStringLiteral("err"));
        emit status_updated(QStringLiteral("Error"));
        // Only scanning is re-enabled; generation stays off because no file list came back.
        btn_scan->setEnabled(true);
    });
    scanner->start();

    _log_styled(QStringLiteral("Scan initialised. Walking directory tree…"), QStringLiteral("info"));
    _log_styled(QStringLiteral("Target → %1").arg(current_path), QStringLiteral("info"));
    step1->set_state(QStringLiteral("active"));
}

void OrganizerTab::on_scan_complete(const FileInfoList &files)
{
    analyzed_files = files;
    emit status_updated(QStringLiteral("Scan complete"));
    btn_scan->setEnabled(true);

    _log_styled(QStringLiteral("Indexed %1 files across directory.").arg(files.size()), QStringLiteral("ok"));

    // An empty scan leaves step 2 locked, since there is nothing to plan.
    if (!files.isEmpty()) {
        btn_generate->setEnabled(true);
        step1->set_done();
        step2->set_state(QStringLiteral("active"));
    }
}

// ---------------------------------------------------------------------------------------------
// Step 2: the plan

void OrganizerTab::generate_plan()
{
    // Generation needs scan results; the button is enabled only after a non-empty scan.
    if (analyzed_files.isEmpty())
        return;

    // The button stays disabled until on_plan_ready or on_plan_error enables it again, so one
    // press starts one planner.
    btn_generate->setEnabled(false);
    emit status_updated(QStringLiteral("Asking AI for a plan…"));

    // The token is read afresh on every press; an empty one means there is none.
    const QString token = ConfigStore::read(kTokenKey).trimmed();
    if (token.isEmpty()) {
        _start_local_ai_plan();
        return;
    }

    QString api_base = ConfigStore::read(kApiKey).trimmed();
    // An empty API setting falls back to the planner's built-in base.
    if (api_base.isEmpty())
        api_base = ServerPlannerThread::default_api_base;

    _log_styled(QStringLiteral("Sending files to Corvane AI server…"), QStringLiteral("info"));
    const quint64 epoch = _epoch;
    // The server planner gets the token, the analysed files, the folder, the API base and the
    // planner's default timeout.
    auto *planner = new ServerPlannerThread(token, analyzed_files, current_path, api_base,
                                            ServerPlannerThread::default_timeout, this);
    planner_thread = planner;
    _adopt_worker(planner);
    // Plans from the server planner and the local planner both end in on_plan_ready.
    connect(planner, &ServerPlannerThread::plan_ready, this, [this, planner, epoch](const Plan &received) {
        if (_is_current(planner, epoch, planner_thread))
            on_plan_ready(received);
    });
    connect(planner, &ServerPlannerThread::error_occurred, this, [this, planner, epoch](const QString &err) {
        if (_is_current(planner, epoch, planner_thread))
            _on_server_error(err);
    });
    planner->start();
}

void OrganizerTab::_start_local_ai_plan()
{
    // A provider that needs a key but has none is reported as a plan error, and no thread is
    // started.
    const ProviderSettings settings = read_provider_settings();
    if (settings.needs_key() && settings.api_key.isEmpty()) {
        on_plan_error(QStringLiteral("No API key found for %1.\nAdd your key to the .env file (e.g. GEMINI_API_KEY=…)")
                          .arg(settings.provider));
        return;
    }

    _log_styled(QStringLiteral("Using local AI: %1 / %2").arg(settings.provider, settings.model),
                QStringLiteral("info"));
    AIFolderOrganizer organizer(settings.provider, settings.api_key, settings.model);
    const quint64 epoch = _epoch;
    auto *planner = new AIPlannerThread(organizer, analyzed_files, current_path, this);
    planner_thread = planner;
    _adopt_worker(planner);
    connect(planner, &AIPlannerThread::plan_ready, this, [this, planner, epoch](const Plan &received) {
        if (_is_current(planner, epoch, planner_thread))
            on_plan_ready(received);
    });
    connect(planner, &AIPlannerThread::error_occurred, this, [this, planner, epoch](const QString &err) {
        if (_is_current(planner, epoch, planner_thread))
            on_plan_error(err);
    });
    planner->start();
}

void OrganizerTab::_on_server_error(const QString &err)
{
    // Only error texts that contain one of these phrases, matched with case, count as failing to
    // reach the server; e.g. "Request timed out" falls back to local planning, while any other
    // message is reported as a plan error.
    static const QStringList keywords = {QStringLiteral("Cannot reach"), QStringLiteral("connection"),
                                         QStringLiteral("network"), QStringLiteral("timed out"),
                                         QStringLiteral("Timeout")};
    const bool connection_failure = std::any_of(keywords.begin(), keywords.end(), [&](const QString &k) {
        return err.contains(k, Qt::CaseSensitive);
    });
    if (connection_failure) {
        _log_styled(QStringLiteral("Server unreachable — falling back to local AI…"), QStringLiteral("warn"));
        _start_local_ai_plan();
    } else {
        on_plan_error(err);
    }
}

Plan OrganizerTab::_keep_analysed(const Plan &received)
{
    // A reply decides which paths get moved; only files this view analysed may be moved.
    QHash<QString, QString> analysed;
    analysed.reserve(analyzed_files.size());
    for (const FileInfoPtr &file : std::as_const(analyzed_files)) {
        if (file && !file->path.isEmpty())
            analysed.insert(path_key(file->path), file->path);
    }

    Plan kept;
    kept.reserve(received.size());
    qsizetype dropped = 0;
    for (const PlanItem &item : received) {
        // An entry is kept only if its path, under path_key, matches an analysed file; on Windows
        // "c:/Photos/A.JPG" matches an analysed "C:\Photos\a.jpg". An entry with an empty path is
        // dropped without a lookup.
        const auto it = item.original_path.isEmpty() ? analysed.constEnd()
                                                     : analysed.constFind(path_key(item.original_path));
        if (it == analysed.constEnd()) {
            ++dropped;
            continue;
        }
        PlanItem copy = item;
        copy.original_path = it.value(); // the analysed file's own path text
        kept.append(copy);
    }
    if (dropped > 0) {
        qCInfo(lcOrganizerTab) << "Dropped" << dropped << "plan entries naming files outside the analysed set";
        _log_styled(QStringLiteral("Ignored %1 plan entries for files that were not analysed.").arg(dropped),
                    QStringLiteral("warn"));
    }
    return kept;
}

void OrganizerTab::on_plan_ready(const Plan &received)
{
    // Destinations are made absolute against the chosen folder first, so the tree, the customize
    // dialog and the executor all see the same absolute paths.
    Plan items = _keep_analysed(received);
    for (PlanItem &item : items)
        item.proposed_destination = orgpaths::absolute_destination(current_path, item.proposed_destination);
    plan = items;

    // An empty plan after filtering, e.g. when every entry named an unknown file, is reported as
    // an error and leaves step 3 locked.
    if (!plan.isEmpty()) {
        _log_styled(QStringLiteral("Plan ready — %1 files mapped.").arg(plan.size()), QStringLiteral("ok"));
        _log_styled(QStringLiteral("Review tree before approving. Action is reversible."), QStringLiteral("warn"));
        build_tree(plan);
        btn_execute->setEnabled(true);
        step2->set_done();
        step3->set_state(QStringLiteral("active"));
        // The count shows the entries that remain after filtering, not the number the planner
        // sent.
        plan_count_lbl->setText(QStringLiteral("%1 moves").arg(plan.size()));
        customize_btn->setVisible(true);
    } else {
        _log_styled(QStringLiteral("AI returned an empty plan. Try again or choose a different folder."),
                    QStringLiteral("err"));
    }

    // Generation is enabled again on both outcomes, so the user can ask for another plan.
    btn_generate->setEnabled(true);
    emit status_updated(plan.isEmpty() ? QStringLiteral("Empty plan") : QStringLiteral("Plan ready — review & approve"));
}

void OrganizerTab::on_plan_error(const QString &err)
{
    _log_styled(QStringLiteral("Error: %1").arg(err), QStringLiteral("err"));
    // Both planner and executor errors are handled here; generation is re-enabled only when a file
    // list exists.
    btn_generate->setEnabled(!analyzed_files.isEmpty());
    emit status_updated(QStringLiteral("Error"));
}

void OrganizerTab::build_tree(const Plan &items)
{
    tree_model->clear();
    // Folder nodes are shared by their joined component path. Example: parts ["Photos", "2020",
    // "a.jpg"] create or reuse the keys "Photos" and "Photos" + separator + "2020", and the leaf
    // "a.jpg" is appended under the second node.
    QHash<QString, QStandardItem *> folders;

    for (const PlanItem &item : items) {
        const QString &dest = item.proposed_destination;
        const QString &src = item.original_path;
        // Entries without a source or a destination are left out of the tree.
        if (dest.isEmpty() || src.isEmpty())
            continue;

        const QStringList parts = orgpaths::tree_components(current_path, dest);
        // A destination that gives no components has nowhere to hang and is skipped.
        if (parts.isEmpty())
            continue;

        QStandardItem *parent = tree_model->invisibleRootItem();
        QString key;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString &part = parts.at(i);
            // The last component is the file itself: it becomes a leaf with its source and reason
            // in the tooltip, and the loop ends there.
            if (i == parts.size() - 1) {
                auto *leaf = new QStandardItem(QStringLiteral("  ") + part);
                leaf->setEditable(false);
                leaf->setToolTip(plain_tooltip(QStringLiteral("From: %1\nReason: %2").arg(src, item.reason)));
                parent->appendRow(leaf);
                break;
            }
            key = key.isEmpty() ? part : key + QDir::separator() + part;
            QStandardItem *&node = folders[key];
            if (!node) {
                node = new QStandardItem(QStringLiteral("📁  ") + part);
                node->setEditable(false);
                parent->appendRow(node);
            }
            parent = node;
        }
    }

    _plan_placeholder->setVisible(false);
    tree_view->setVisible(true);
    // The tree is fully expanded so every proposed move is visible without clicking.
    tree_view->expandAll();
    tree_view->resizeColumnToContents(0);
}

void OrganizerTab::_open_customize_dialog()
{
    // There is nothing to customise before a plan exists.
    if (plan.isEmpty())
        return;
    // The dialog works on the current plan; only an accepted dialog replaces it, after which the
    // tree and the count are rebuilt from the edited plan.
    CustomizePlanDialog dialog(plan, current_path, this);
    if (_dialogs->run_dialog(&dialog) != QDialog::Accepted)
        return;
    plan = dialog.get_plan();
    build_tree(plan);
    plan_count_lbl->setText(QStringLiteral("%1 moves").arg(plan.size()));
}

// ---------------------------------------------------------------------------------------------
// Step 3: execution

void OrganizerTab::execute_plan()
{
    if (plan.isEmpty())
        return;
    // Nothing starts unless the user answers Yes; otherwise the plan and the buttons stay as they
    // were.
    if (!_dialogs->ask_yes_no(this, QStringLiteral("Approve & Execute Plan"),
                              QStringLiteral("Are you sure you want the AI to move your files?\n\n"
                                             "This action cannot be undone.")))
        return;

    btn_scan->setEnabled(false);
    btn_generate->setEnabled(false);
    btn_execute->setEnabled(false);

    _log_styled(QStringLiteral("Executing plan — creating destination folders…"), QStringLiteral("info"));
    emit status_updated(QStringLiteral("Executing plan…"));

    const quint64 epoch = _epoch;
    // The executor receives the plan as it stands at this moment; later edits do not reach it.
    auto *executor = new AIExecutorThread(plan, this);
    executor_thread = executor;
    _adopt_worker(executor);
    // Progress is forwarded only for the current execution.
    connect(executor, &AIExecutorThread::progress_updated, this, [this, executor, epoch](int current, int total) {
        if (_is_current(executor, epoch, executor_thread))
            emit progress_updated(current, total);
    });
    // The executor's lines record moves that really happen, so they are shown even after
    // the view has moved on to another folder.
    connect(executor, &AIExecutorThread::log_updated, this, &OrganizerTab::log);
    connect(executor, &AIExecutorThread::execution_complete, this, [this, executor, epoch] {
        if (_is_current(executor, epoch, executor_thread))
            on_execution_complete();
    });
    connect(executor, &AIExecutorThread::error_occurred, this, [this, executor, epoch](const QString &err) {
        if (_is_current(executor, epoch, executor_thread))
            on_plan_error(err);
    });
    executor->start();
}

void OrganizerTab::on_execution_complete()
{
    // The plan is discarded once it has run and execute stays disabled, so the same moves cannot
    // be started twice; scanning is offered again and Start over appears.
    _log_styled(QStringLiteral("All files relocated successfully."), QStringLiteral("ok"));
    step3->set_done();
    btn_reset->setVisible(true);

    // The information box is modal, so the remaining state changes happen only after the user
    // closes it.
    _dialogs->inform(this, QStringLiteral("Complete"), QStringLiteral("Organization completed successfully!"));

    btn_scan->setEnabled(true);
    tree_model->clear();
    plan.clear();
    emit status_updated(QStringLiteral("Organization complete ✓"));
}

// ---------------------------------------------------------------------------------------------
// Start over

void OrganizerTab::reset()
{
    ++_epoch; // results of jobs started before now are no longer wanted

    plan.clear();
    analyzed_files.clear();
    tree_model->clear();
    log_text->clear();
    log_count_lbl->setText(QStringLiteral("0"));
    plan_count_lbl->setText(QString());

    customize_btn->setVisible(false);
    _plan_placeholder->setVisible(true);
    tree_view->setVisible(false);

    // The chosen folder survives a reset, so scanning is offered again whenever one is set.
    btn_scan->setEnabled(!current_path.isEmpty());
    btn_generate->setEnabled(false);
    btn_execute->setEnabled(false);
    btn_reset->setVisible(false);

    step1->set_state(QStringLiteral("active"));
    step2->set_state(QStringLiteral("pending"));
    step3->set_state(QStringLiteral("pending"));

    // Reporting 0 of 100 returns the window's progress display to empty.
    emit progress_updated(0, 100);
    emit status_updated(QStringLiteral("Ready"));
}
