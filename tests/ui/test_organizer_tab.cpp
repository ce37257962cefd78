// The AI Organizer view end to end: a real scan of a temporary folder, plans from a model
// provider or the planning service played by a local HTTP server, the plan tree, the plan
// editor and execution into the temporary folder. Modal dialogs are answered through the
// view's dialog seam.

#include "core/scanner.h"
#include "ui/organizer_dialogs.h"
#include "ui/organizer_tab.h"
#include "ui/organizer_widgets.h"
#include "ui/plan_customize_dialog.h"

#include "support/http_test_server.h"
#include "support/temp_tree.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTreeView>

#include <functional>
#include <optional>
#include <memory>

namespace {

// Answers the view's dialogs and remembers what was asked.
struct FakeDialogs : OrganizerDialogs {
    // The folder chooser returns this value as is. An empty value counts as a cancel: full_road
    // clears it and expects current_path to stay empty and the path label to keep its prompt.
    QString folder;               // what the folder chooser returns ("" = cancelled)
    bool answer_yes = true;       // the answer to the confirmation question
    // Each ask_yes_no call appends one entry. Tests can therefore compare the whole list to prove
    // exactly one confirmation was raised, or check isEmpty to prove Execute never got as far as
    // asking.
    QStringList asked;            // "title|text" of every question
    QStringList informed;         // "title|text" of every information box
    // By default every dialog is rejected, so a test that opens one without setting a handler sees
    // a cancel. Tests swap in a lambda that edits the CustomizePlanDialog's table and returns
    // Accepted or Rejected.
    std::function<int(QDialog *)> on_dialog = [](QDialog *) { return int(QDialog::Rejected); };

    // The parent and caption are ignored. Only the stored folder decides the answer.
    QString choose_folder(QWidget *, const QString &) override { return folder; }
    // The question is recorded before answering, so even a "No" leaves a trace that full_road can
    // compare.
    bool ask_yes_no(QWidget *, const QString &title, const QString &text) override
    {
        asked << title + u'|' + text;
        return answer_yes;
    }
    // Information boxes never block. full_road and plan_naming_unanalysed_file_is_dropped poll
    // this list with QTRY to detect that execution has finished.
    void inform(QWidget *, const QString &title, const QString &text) override
    {
        informed << title + u'|' + text;
    }
    // The dialog is never exec'd, so no nested event loop blocks the test. Whatever int the
    // handler returns is what the view receives as the dialog's result.
    int run_dialog(QDialog *dialog) override { return on_dialog(dialog); }
};

// Sets configuration keys through the environment (which wins over .env) and restores them.
class ScopedEnv {
public:
    // Only the first set of each name records the prior value. So when missing_key clears
    // OPENAI_API_KEY after init already set it, the destructor still restores the value from
    // before init, not "sk-test".
    void set(const char *name, const QString &value)
    {
        // std::nullopt records that the variable was absent, so the destructor removes it instead
        // of leaving an empty value behind.
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        // An empty QString is written as an empty value, not a removal. That is how init blanks
        // keys while still marking them for restore.
        qputenv(name, value.toUtf8());
    }
    // Restores each saved name once, in QMap key order, putting back the original bytes or
    // unsetting names that did not exist before.
    ~ScopedEnv()
    {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    // Keyed by variable name. The optional tells "was unset" apart from "was set to an empty
    // string".
    QMap<QByteArray, std::optional<QByteArray>> saved_;
};

// Builds a chat-completion body. The plan is first serialised to compact JSON, and that text
// becomes the string content of choices[0].message, so the view has to parse JSON twice. For
// example, an empty array yields content {"plan":[]}.
QByteArray openai_reply(const QJsonArray &plan)
{
    const QByteArray content = QJsonDocument(QJsonObject{{QStringLiteral("plan"), plan}}).toJson(QJsonDocument::Compact);
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), QString::fromUtf8(content)}};
    const QJsonObject reply{
        {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// The planning service's body carries the plan array directly under "plan", with no message
// wrapper and no second level of JSON.
QByteArray service_reply(const QJsonArray &plan)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("plan"), plan}}).toJson(QJsonDocument::Compact);
}

// One plan entry with the three keys the view reads. The reason defaults to "tidy" when a test
// does not care about it.
QJsonObject entry(const QString &src, const QString &dst, const QString &reason = QStringLiteral("tidy"))
{
    return {{QStringLiteral("original_path"), src},
            {QStringLiteral("proposed_destination"), dst},
            {QStringLiteral("reason"), reason}};
}

// The row of the view's state table that the widgets show now.
QString state_of(const OrganizerTab &t)
{
    // Nine space-separated words in a fixed order: the three step-card states, on/off for scan,
    // generate and execute, shown/hidden for reset and customize, and the plan area. The initial
    // view gives "active pending pending off off off hidden hidden placeholder".
    const auto on = [](const QPushButton *b) { return b->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"); };
    // Visibility is judged relative to the tab, so the answer depends on the widgets' own hidden
    // flags and their parents inside the tab.
    const auto shown = [&t](const QWidget *w) {
        return w->isVisibleTo(&t) ? QStringLiteral("shown") : QStringLiteral("hidden");
    };
    // The area word is "placeholder", "tree(N)", both concatenated if both were visible, or empty
    // if neither is.
    QString area = t._plan_placeholder->isVisibleTo(&t) ? QStringLiteral("placeholder") : QString();
    // N counts only top-level folders, so full_road's three moves show as tree(2): Photos and
    // Documents.
    if (t.tree_view->isVisibleTo(&t))
        area += QStringLiteral("tree(%1)").arg(t.tree_model->rowCount());
    return QStringList{t.step1->state(), t.step2->state(), t.step3->state(), on(t.btn_scan), on(t.btn_generate),
                       on(t.btn_execute), shown(t.btn_reset), shown(t.customize_btn), area}
        .join(u' ');
}

// Plain text drops the colours, leaving only the "> " prefixed lines the tests match against.
QString log_of(const OrganizerTab &t) { return t.log_text->toPlainText(); }

// Folder labels and leaf labels of the plan tree, depth-first, indented by depth.
void dump(const QStandardItem *node, int depth, QStringList &out)
{
    // Depth-first walk: each child is written with two dots per depth level and then its own text,
    // followed by its children. For example, x.jpg under A/B prints "....  x.jpg": depth 2 gives
    // four dots, and the two spaces belong to the label.
    for (int r = 0; r < node->rowCount(); ++r) {
        const QStandardItem *child = node->child(r);
        out << QString(depth * 2, u'.') + child->text();
        dump(child, depth + 1, out);
    }
}
// Starts at the invisible root with depth 0, so top-level folders appear without dots.
QStringList tree_of(const OrganizerTab &t)
{
    QStringList out;
    dump(t.tree_model->invisibleRootItem(), 0, out);
    return out;
}

// Renders a tooltip the way Qt would display it. If Qt judges it rich text, the HTML is parsed and
// read back as plain text. This lets build_tree_shapes check that markup inside a reason is shown
// literally rather than interpreted. Plain tooltips pass through unchanged.
QString rich_tooltip_as_shown(const QString &tooltip)
{
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument doc;
    doc.setHtml(tooltip);
    return doc.toPlainText();
}

} // namespace

// QtTest calls init before and cleanup after every test slot, so each test starts from a fresh
// temporary folder, HTTP server, environment and view. Data-driven slots get that fresh fixture
// for each row.
class TestOrganizerTab : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void full_road();
    void service_route_and_fallback_data();
    void service_route_and_fallback();
    void missing_key();
    void provider_choice_data();
    void provider_choice();
    void empty_plan();
    void plan_naming_unanalysed_file_is_dropped();
    void build_tree_shapes();
    void relative_destinations_made_absolute();
    void customize_cancel_and_empty();
    void late_results_are_ignored();
    void closing_during_execution_stops_cleanly();
    void log_lines();
    void widgets_and_looks();

private:
    // A view on a folder with three files, analysed; the provider is "openai" at the server.
    void analysed_view();

    // The temporary root that holds the empty "cwd" folder, "Messy" and any other folders a test
    // writes.
    std::unique_ptr<TempTree> tree_;
    std::unique_ptr<ScopedCwd> cwd_;
    std::unique_ptr<ScopedEnv> env_;
    std::unique_ptr<HttpTestServer> server_;
    std::unique_ptr<OrganizerTab> tab_;
    // Not owning: the tab owns the FakeDialogs after set_dialogs. The pointer is only valid while
    // tab_ lives, which is why cleanup clears it right after resetting tab_.
    FakeDialogs *dialogs_ = nullptr;
    // Path of the "Messy" folder that the view organizes and that every expected destination is
    // built on.
    QString base_;
};

// The order matters. The server has to exist before the environment is set, because
// OPENAI_BASE_URL is built from its address, and the view is created only after the environment
// and working directory are in place.
void TestOrganizerTab::init()
{
    tree_ = std::make_unique<TempTree>();
    QVERIFY(tree_->is_valid());
    // An empty working directory: no stray .env is read.
    tree_->mkdir(QStringLiteral("cwd"));
    // Held until cleanup so that the .env lookup in the current directory finds nothing.
    cwd_ = std::make_unique<ScopedCwd>(tree_->path(QStringLiteral("cwd")));
    server_ = std::make_unique<HttpTestServer>();
    QVERIFY(server_->is_listening());

    env_ = std::make_unique<ScopedEnv>();
    // Blank service token and address send generate straight to the provider.
    // service_route_and_fallback sets both to exercise the service route.
    env_->set("CORVANE_TOKEN", QString());
    env_->set("CORVANE_API", QString());
    env_->set("EXCLUSIONS", QString());
    env_->set("AI_PROVIDER", QStringLiteral("openai"));
    env_->set("OPENAI_API_KEY", QStringLiteral("sk-test"));
    env_->set("OPENAI_MODEL", QString());
    // With the "/v1" prefix, provider requests reach the test server as "/v1/chat/completions",
    // which tests read from last_request().target.
    env_->set("OPENAI_BASE_URL", server_->base_url() + QStringLiteral("/v1"));
    // Every other provider key and model is blanked so the host environment cannot leak in.
    // provider_choice relies on this to get "No API key found" for each non-ollama provider.
    for (const char *key : {"GEMINI_API_KEY", "ANTHROPIC_API_KEY", "XAI_API_KEY", "GEMINI_MODEL", "ANTHROPIC_MODEL",
                            "XAI_MODEL", "OLLAMA_MODEL"})
        env_->set(key, QString());

    base_ = tree_->mkdir(QStringLiteral("Messy"));
    tab_ = std::make_unique<OrganizerTab>();
    auto dialogs = std::make_unique<FakeDialogs>();
    dialogs_ = dialogs.get();
    // Ownership moves to the tab here. Only the raw pointer stays with the fixture so tests can
    // script answers.
    tab_->set_dialogs(std::move(dialogs));
    tab_->resize(1200, 900);
    // The tab is shown so that the isVisibleTo checks in state_of and the layout-driven sizes
    // checked in widgets_and_looks are meaningful.
    tab_->show();
}

void TestOrganizerTab::cleanup()
{
    // The tab goes first because it owns the dialogs and may still hold worker threads talking to
    // the server. The working directory is restored before the temporary tree is deleted.
    tab_.reset();
    dialogs_ = nullptr;
    server_.reset();
    env_.reset();
    cwd_.reset();
    tree_.reset();
}

// Three files, one in a subfolder, so the count of 3 shows the scan descends into subfolders. The
// scan finishes asynchronously, so QTRY waits for analyzed_files to fill.
void TestOrganizerTab::analysed_view()
{
    tree_->write(QStringLiteral("Messy/IMG_0001.jpg"), "jpeg-ish");
    tree_->write(QStringLiteral("Messy/notes.txt"), "shopping list");
    tree_->write(QStringLiteral("Messy/sub/clip.bin"), "bytes");
    dialogs_->folder = base_;
    tab_->browse_folder();
    QTest::mouseClick(tab_->btn_scan, Qt::LeftButton);
    QTRY_COMPARE(tab_->analyzed_files.size(), 3);
}

// One complete pass through the workflow: choose a folder, scan, get a plan from the provider with
// one relative destination, customize it, decline and then approve execution, check the disk, and
// start over.
void TestOrganizerTab::full_road()
{
    OrganizerTab &t = *tab_;
    // The spies record every status and progress emission. The checks read last() for the newest
    // status and the full size for progress counts.
    QSignalSpy status(&t, &OrganizerTab::status_updated);
    QSignalSpy progress(&t, &OrganizerTab::progress_updated);

    QCOMPARE(state_of(t), QStringLiteral("active pending pending off off off hidden hidden placeholder"));

    // Cancelling the chooser changes nothing.
    dialogs_->folder.clear();
    // A cancelled chooser leaves current_path empty and the prompt text in place.
    QTest::mouseClick(t.browse_btn, Qt::LeftButton);
    QVERIFY(t.current_path.isEmpty());
    QCOMPARE(t.path_text->text(), QStringLiteral("Select folder to organize…"));

    const QString jpg = tree_->write(QStringLiteral("Messy/IMG_0001.jpg"), "jpeg-ish");
    const QString txt = tree_->write(QStringLiteral("Messy/notes.txt"), "shopping list");
    const QString bin = tree_->write(QStringLiteral("Messy/sub/clip.bin"), "bytes");
    dialogs_->folder = base_;
    QTest::mouseClick(t.browse_btn, Qt::LeftButton);
    QCOMPARE(t.current_path, base_);
    QCOMPARE(t.path_text->text(), base_);
    // With a folder chosen, only Analyse is enabled, and step 1 is still active until a scan
    // completes.
    QCOMPARE(state_of(t), QStringLiteral("active pending pending on off off hidden hidden placeholder"));

    QTest::mouseClick(t.btn_scan, Qt::LeftButton);
    // The scan runs asynchronously: straight after the click every action button is off while step
    // 1 stays active.
    QCOMPARE(state_of(t), QStringLiteral("active pending pending off off off hidden hidden placeholder"));
    QVERIFY(log_of(t).contains(QStringLiteral("> Scan initialised. Walking directory tree…\n> Target → ") + base_));

    QTRY_COMPARE(t.analyzed_files.size(), 3);
    // A finished scan marks step 1 done, makes step 2 active and enables Generate, while Analyse
    // stays on for a rescan.
    QCOMPARE(state_of(t), QStringLiteral("done active pending on on off hidden hidden placeholder"));
    QVERIFY(log_of(t).contains(QStringLiteral("> Indexed 3 files across directory.")));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Scan complete"));

    // The model renames the photo into a dated folder, files the notes under a relative
    // destination, and leaves the binary in a nested folder.
    server_->enqueue(HttpTestReply::json(
        200, openai_reply({entry(jpg, base_ + QStringLiteral("/Photos/2021/2021-07-04 Beach.jpg"), QStringLiteral("EXIF date")),
                           entry(txt, QStringLiteral("Documents/Lists/notes.txt")),
                           entry(bin, base_ + QStringLiteral("/Photos/Clips/clip.bin"))})));
    QTest::mouseClick(t.btn_generate, Qt::LeftButton);
    // While the plan is pending, Generate is off but Analyse stays on.
    QCOMPARE(state_of(t), QStringLiteral("done active pending on off off hidden hidden placeholder"));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Asking AI for a plan…"));
    // OPENAI_MODEL is blank, so the log names gpt-4o as the model used.
    QVERIFY(log_of(t).contains(QStringLiteral("> Using local AI: openai / gpt-4o")));

    // The plan arrives asynchronously. Once it has three entries, the request target confirms it
    // came through the provider route.
    QTRY_COMPARE(t.plan.size(), 3);
    QCOMPARE(server_->last_request().target, QByteArray("/v1/chat/completions"));
    // Step 3 becomes active, Execute and Customize appear, and the tree replaces the placeholder
    // with two top-level folders.
    QCOMPARE(state_of(t), QStringLiteral("done done active on on on hidden shown tree(2)"));
    QCOMPARE(t.plan_count_lbl->text(), QStringLiteral("3 moves"));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Plan ready — review & approve"));
    QVERIFY(log_of(t).contains(QStringLiteral("> Plan ready — 3 files mapped.\n"
                                              "> Review tree before approving. Action is reversible.")));
    // The relative "Documents/Lists/notes.txt" is joined onto base_ and converted to native
    // separators.
    QCOMPARE(t.plan.at(1).proposed_destination,
             QDir::toNativeSeparators(base_ + QStringLiteral("/Documents/Lists/notes.txt")));
    // Folders keep first-seen order rather than sorting: Photos comes before Documents, and 2021
    // before Clips. Folder labels carry the folder glyph and two spaces, while leaves carry just
    // the two spaces.
    QCOMPARE(tree_of(t), (QStringList{QStringLiteral("📁  Photos"), QStringLiteral("..📁  2021"),
                                      QStringLiteral("....  2021-07-04 Beach.jpg"), QStringLiteral("..📁  Clips"),
                                      QStringLiteral("....  clip.bin"), QStringLiteral("📁  Documents"),
                                      QStringLiteral("..📁  Lists"), QStringLiteral("....  notes.txt")}));

    // Customize: move the notes into "Docs" and apply.
    dialogs_->on_dialog = [](QDialog *dialog) {
        // Any dialog other than the plan editor is rejected, so an unexpected dialog cannot apply
        // changes.
        auto *d = qobject_cast<CustomizePlanDialog *>(dialog);
        if (!d)
            return int(QDialog::Rejected);
        // Row 1 is notes.txt, matching plan order. Setting its folder to "Docs" keeps the file
        // name and places it under base_, which gives base_/Docs/notes.txt.
        d->table->item(1, CustomizePlanDialog::FOLDER_COLUMN)->setText(QStringLiteral("Docs"));
        return int(QDialog::Accepted);
    };
    QTest::mouseClick(t.customize_btn, Qt::LeftButton);
    QCOMPARE(t.plan.at(1).proposed_destination, base_ + QStringLiteral("/Docs/notes.txt"));
    QVERIFY(tree_of(t).contains(QStringLiteral("📁  Docs")));
    QVERIFY(!tree_of(t).contains(QStringLiteral("📁  Documents")));
    // Customizing rebuilds the tree but leaves the step and button state as it was.
    QCOMPARE(state_of(t), QStringLiteral("done done active on on on hidden shown tree(2)"));

    // A "No" leaves everything as it was.
    dialogs_->answer_yes = false;
    // With answer_yes false, Execute asks once and then stops. The jpg still being in place proves
    // that no move ran.
    QTest::mouseClick(t.btn_execute, Qt::LeftButton);
    QCOMPARE(dialogs_->asked, QStringList{QStringLiteral("Approve & Execute Plan|Are you sure you want the AI to "
                                                         "move your files?\n\nThis action cannot be undone.")});
    QCOMPARE(state_of(t), QStringLiteral("done done active on on on hidden shown tree(2)"));
    QVERIFY(QFile::exists(jpg));

    dialogs_->answer_yes = true;
    // Clearing the spy here means only execution's progress emissions are counted below.
    progress.clear();
    QTest::mouseClick(t.btn_execute, Qt::LeftButton);
    // During execution every action button is off, and step 3 stays active until completion.
    QCOMPARE(state_of(t), QStringLiteral("done done active off off off hidden shown tree(2)"));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Executing plan…"));

    // Completion is announced through inform, so polling that list waits for the worker to finish.
    QTRY_COMPARE(dialogs_->informed, QStringList{QStringLiteral("Complete|Organization completed successfully!")});
    // Afterwards step 3 is done, Analyse is on again, Start over appears, and the tree is emptied
    // along with the plan, while Customize stays shown.
    QCOMPARE(state_of(t), QStringLiteral("done done done on off off shown shown tree(0)"));
    QVERIFY(t.plan.isEmpty());
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Organization complete ✓"));
    // One progress emission per move: three moves give three signals, the last carrying done=3 of
    // total=3.
    QCOMPARE(progress.size(), 3);
    QCOMPARE(progress.last(), (QList<QVariant>{3, 3}));
    const QString log = log_of(t);
    QVERIFY(log.contains(QStringLiteral("> Executing plan — creating destination folders…")));
    QVERIFY(log.contains(QStringLiteral("> Moving IMG_0001.jpg -> ")));
    QVERIFY(log.contains(QStringLiteral("> Organizing complete.\n> All files relocated successfully.")));
    // The counter label shows the log document's block count.
    QCOMPARE(t.log_count_lbl->text(), QString::number(t.log_text->document()->blockCount()));

    QVERIFY(!QFile::exists(jpg) && !QFile::exists(txt) && !QFile::exists(bin));
    QVERIFY(QFile::exists(base_ + QStringLiteral("/Photos/2021/2021-07-04 Beach.jpg")));
    QVERIFY(QFile::exists(base_ + QStringLiteral("/Docs/notes.txt")));
    QVERIFY(QFile::exists(base_ + QStringLiteral("/Photos/Clips/clip.bin")));

    // After completion Customize does nothing and Execute stays off.
    int dialogs_opened = 0;
    // The comma expression counts each call and returns Accepted. A count of 0 below therefore
    // proves that Customize opened no dialog once the plan was empty.
    dialogs_->on_dialog = [&dialogs_opened](QDialog *) { return ++dialogs_opened, int(QDialog::Accepted); };
    QTest::mouseClick(t.customize_btn, Qt::LeftButton);
    QCOMPARE(dialogs_opened, 0);

    // Start over keeps the folder.
    progress.clear();
    // Start over clears the log, counter, plan label and steps but keeps current_path, so Analyse
    // is immediately enabled again.
    QTest::mouseClick(t.btn_reset, Qt::LeftButton);
    QCOMPARE(state_of(t), QStringLiteral("active pending pending on off off hidden hidden placeholder"));
    QCOMPARE(t.current_path, base_);
    QCOMPARE(t.log_count_lbl->text(), QStringLiteral("0"));
    QVERIFY(log_of(t).isEmpty());
    QVERIFY(t.plan_count_lbl->text().isEmpty());
    // Reset emits exactly one progress signal, (0, 100).
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.last(), (QList<QVariant>{0, 100}));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Ready"));
}

// Each row sets the service's reply (status 0 means nothing listens at the service address),
// whether the view should then fall back to the provider, and the log error expected when no plan
// results.
void TestOrganizerTab::service_route_and_fallback_data()
{
    QTest::addColumn<int>("status");      // 0: nothing listens at the service address
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("falls_back");
    QTest::addColumn<QString>("error");

    // The body column is unused for status 200: the test serves service_reply(plan) instead.
    QTest::newRow("plan from the service") << 200 << QByteArray() << false << QString();
    QTest::newRow("cannot reach") << 0 << QByteArray() << true << QString();
    // These two rows show the fallback depends on case: a 500 whose detail contains "Timeout"
    // falls back, while "upstream timeout" is reported as a server error.
    QTest::newRow("Timeout") << 500 << QByteArray(R"({"detail":"Timeout while asking the model"})") << true
                             << QString();
    QTest::newRow("lower-case timeout") << 500 << QByteArray(R"({"detail":"upstream timeout"})") << false
                                        << QStringLiteral("Error: Server returned an error: upstream timeout");
    // An expired session ends with an error and no fallback request.
    QTest::newRow("expired session") << 401 << QByteArray() << false << QStringLiteral("Error: Your session has expired.");
}

void TestOrganizerTab::service_route_and_fallback()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, falls_back);
    QFETCH(QString, error);

    analysed_view();
    OrganizerTab &t = *tab_;
    QSignalSpy statuses(&t, &OrganizerTab::status_updated);
    const QString jpg = base_ + QStringLiteral("/IMG_0001.jpg");
    const QJsonArray plan{entry(jpg, base_ + QStringLiteral("/Photos/IMG_0001.jpg"))};

    // A non-empty session token is what sends generate to the service first, and it is expected
    // back in the Authorization header.
    env_->set("CORVANE_TOKEN", QStringLiteral("session-token"));
    if (status == 0) {
        // The second server is destroyed at the end of this block, so by the time Generate is
        // clicked its port refuses connections.
        HttpTestServer closed; // a port that was free a moment ago and is closed now
        const QString address = closed.base_url();
        env_->set("CORVANE_API", address + u'/');
    } else {
        env_->set("CORVANE_API", server_->base_url());
        // Only one service reply is queued, and the main server also answers provider requests,
        // which share its address through OPENAI_BASE_URL.
        server_->enqueue(status == 200 ? HttpTestReply::json(200, service_reply(plan))
                                       : HttpTestReply::json(status, body));
    }
    // Fallback rows also need a chat-completion reply queued behind the service reply, so the
    // provider request finds something to serve.
    if (falls_back || status == 0)
        server_->enqueue(HttpTestReply::json(200, openai_reply(plan)));

    QTest::mouseClick(t.btn_generate, Qt::LeftButton);
    // This log line is written synchronously by the click, before any network reply.
    QVERIFY(log_of(t).contains(QStringLiteral("> Sending files to Corvane AI server…")));

    if (error.isEmpty()) {
        QTRY_COMPARE(t.plan.size(), 1);
        QCOMPARE(state_of(t), QStringLiteral("done done active on on on hidden shown tree(1)"));
        const bool used_provider = falls_back;
        QCOMPARE(log_of(t).contains(QStringLiteral("> Server unreachable — falling back to local AI…")), used_provider);
        QCOMPARE(log_of(t).contains(QStringLiteral("> Using local AI: openai / gpt-4o")), used_provider);
        // The last request's target shows which route produced the plan: "/ai/organize" for the
        // service, or "/v1/chat/completions" for the provider after fallback.
        QCOMPARE(server_->last_request().target,
                 used_provider ? QByteArray("/v1/chat/completions") : QByteArray("/ai/organize"));
        if (!used_provider)
            QCOMPARE(server_->last_request().header("authorization"), QByteArray("Bearer session-token"));
        // The status stays "Asking AI for a plan…" through the fallback.
        QVERIFY(!statuses.contains(QList<QVariant>{QStringLiteral("Error")}));
    } else {
        // Generate being re-enabled marks the end of the failed attempt.
        QTRY_VERIFY(t.btn_generate->isEnabled());
        QVERIFY2(log_of(t).contains(QStringLiteral("> ") + error), qPrintable(log_of(t)));
        QVERIFY(!log_of(t).contains(QStringLiteral("falling back")));
        QCOMPARE(statuses.last().at(0).toString(), QStringLiteral("Error"));
        // Exactly one request means no fallback was attempted after the error.
        QCOMPARE(server_->request_count(), 1);
        // After an error the view returns to its post-scan state: step 2 active, Generate on, no
        // tree.
        QCOMPARE(state_of(t), QStringLiteral("done active pending on on off hidden hidden placeholder"));
    }
}

// The key is cleared after the view exists, so this checks that the missing key is detected when
// Generate is pressed, before any thread or request.
void TestOrganizerTab::missing_key()
{
    analysed_view();
    OrganizerTab &t = *tab_;
    env_->set("OPENAI_API_KEY", QString());
    QSignalSpy statuses(&t, &OrganizerTab::status_updated);
    const int lines = t.log_text->document()->blockCount();

    QTest::mouseClick(t.btn_generate, Qt::LeftButton);
    // The error is written synchronously, as a single entry with a second hint line.
    QVERIFY(log_of(t).endsWith(QStringLiteral("> Error: No API key found for openai.\n"
                                              "Add your key to the .env file (e.g. GEMINI_API_KEY=…)")));
    QCOMPARE(t.log_text->document()->blockCount(), lines + 1); // one entry, two lines
    QCOMPARE(statuses.last().at(0).toString(), QStringLiteral("Error"));
    QCOMPARE(state_of(t), QStringLiteral("done active pending on on off hidden hidden placeholder"));
    // The short wait gives a stray request time to arrive before the zero count is trusted.
    QTest::qWait(50);
    QCOMPARE(server_->request_count(), 0);
    // No planner thread is created when the key check fails.
    QVERIFY(!t.planner_thread);
}

// The rows show how the provider name maps: it is case-insensitive ("GROK"), gemini wins when the
// text names both openai and gemini, and an unknown or empty name selects ollama.
void TestOrganizerTab::provider_choice_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Google Gemini") << QStringLiteral("Google Gemini") << QStringLiteral("gemini");
    QTest::newRow("openai and gemini") << QStringLiteral("openai-or-gemini") << QStringLiteral("gemini");
    QTest::newRow("Claude") << QStringLiteral("Claude") << QStringLiteral("anthropic");
    QTest::newRow("Grok") << QStringLiteral("GROK") << QStringLiteral("xai");
    QTest::newRow("unknown") << QStringLiteral("gpt") << QStringLiteral("ollama");
    QTest::newRow("empty") << QString() << QStringLiteral("ollama");
}

void TestOrganizerTab::provider_choice()
{
    QFETCH(QString, choice);
    QFETCH(QString, expected);
    analysed_view();
    // Set after the scan, so the provider is read when Generate is pressed.
    env_->set("AI_PROVIDER", choice);
    // No keys at all: every provider but ollama stops at the missing key, naming itself.
    env_->set("OPENAI_API_KEY", QString());
    // Pointing OLLAMA_HOST at the server lets the ollama rows receive the queued reply. Its body
    // has the message.content shape with an empty plan, so those rows end at "empty plan".
    env_->set("OLLAMA_HOST", server_->base_url());
    server_->enqueue(HttpTestReply::json(200, QByteArrayLiteral(R"({"message":{"content":"{\"plan\":[]}"}})")));
    QTest::mouseClick(tab_->btn_generate, Qt::LeftButton);
    if (expected == u"ollama") {
        // With no model configured, the ollama route logs llama3.2 as its model.
        QVERIFY(log_of(*tab_).contains(QStringLiteral("> Using local AI: ollama / llama3.2")));
        QTRY_VERIFY(log_of(*tab_).contains(QStringLiteral("AI returned an empty plan")));
    } else {
        // Every keyed provider stops before any request, naming its own provider id in the error.
        QVERIFY(log_of(*tab_).contains(QStringLiteral("> Error: No API key found for %1.").arg(expected)));
    }
}

void TestOrganizerTab::empty_plan()
{
    analysed_view();
    OrganizerTab &t = *tab_;
    // openai_reply({}) produces content {"plan":[]}, which the view reports as an empty plan
    // rather than an error.
    server_->enqueue(HttpTestReply::json(200, openai_reply({})));
    QTest::mouseClick(t.btn_generate, Qt::LeftButton);
    QTRY_VERIFY(log_of(t).endsWith(QStringLiteral("> AI returned an empty plan. Try again or choose a different folder.")));
    // An empty plan returns the view to its post-scan state with no move count.
    QCOMPARE(state_of(t), QStringLiteral("done active pending on on off hidden hidden placeholder"));
    QVERIFY(t.plan_count_lbl->text().isEmpty());
    // Calling execute_plan directly with no plan asks nothing, so the guard sits inside the
    // method, not only on the disabled button.
    t.execute_plan();
    QVERIFY(dialogs_->asked.isEmpty());
}

// Five entries: a file outside the folder, the analysed jpg, a file written after the scan, the
// same jpg spelled through "sub/..", and an empty source. Only entries that resolve to an analysed
// file survive, 2 of 5.
void TestOrganizerTab::plan_naming_unanalysed_file_is_dropped()
{
    analysed_view();
    OrganizerTab &t = *tab_;
    const QString outside = tree_->write(QStringLiteral("Elsewhere/keep-me.txt"), "not yours");
    const QString late = tree_->write(QStringLiteral("Messy/arrived-after-scan.txt"), "new");
    const QString jpg = base_ + QStringLiteral("/IMG_0001.jpg");
    server_->enqueue(HttpTestReply::json(
        200, openai_reply({entry(outside, base_ + QStringLiteral("/Stolen/keep-me.txt")),
                           entry(jpg, base_ + QStringLiteral("/Photos/IMG_0001.jpg")),
                           entry(late, base_ + QStringLiteral("/Docs/arrived.txt")),
                           entry(base_ + QStringLiteral("/sub/../IMG_0001.jpg"), base_ + QStringLiteral("/Twice/x.jpg")),
                           entry(QString(), base_ + QStringLiteral("/Nothing/x.jpg"))})));
    QTest::mouseClick(t.btn_generate, Qt::LeftButton);
    QTRY_VERIFY(!t.plan.isEmpty());

    // The same file spelled differently counts as that file, under its own path text.
    QCOMPARE(t.plan.size(), 2);
    // The "sub/.." spelling is kept but rewritten to the analysed file's own path text, so both
    // entries name jpg exactly.
    QCOMPARE(t.plan.at(0).original_path, jpg);
    QCOMPARE(t.plan.at(1).original_path, jpg);
    // The three dropped entries are reported in one log line, written just before the plan
    // summary.
    QVERIFY(log_of(t).contains(QStringLiteral("> Ignored 3 plan entries for files that were not analysed.\n"
                                              "> Plan ready — 2 files mapped.")));
    QCOMPARE(t.plan_count_lbl->text(), QStringLiteral("2 moves"));

    // After execution, the files outside the analysed set are untouched and their destination
    // folder was never created.
    QTest::mouseClick(t.btn_execute, Qt::LeftButton);
    QTRY_COMPARE(dialogs_->informed.size(), 1);
    QVERIFY(QFile::exists(outside));
    QVERIFY(QFile::exists(late));
    QVERIFY(!QDir(base_ + QStringLiteral("/Stolen")).exists());
    QVERIFY(QFile::exists(base_ + QStringLiteral("/Photos/IMG_0001.jpg")));
}

// Drives build_tree directly with a made-up current_path. No disk access is needed, because the
// tree is built from path text alone.
void TestOrganizerTab::build_tree_shapes()
{
    OrganizerTab &t = *tab_;
    t.current_path = QStringLiteral("/data/Messy");
    const auto item = [](const QString &src, const QString &dst, const QString &reason = QString()) {
        PlanItem p;
        p.original_path = src;
        p.proposed_destination = dst;
        p.reason = reason;
        return p;
    };

    // Destinations are taken relative to current_path, so A/B/x.jpg gives folders A and B. y.jpg
    // is added under A after folder B, in entry order.
    t.build_tree({item(QStringLiteral("/data/Messy/1.jpg"), QStringLiteral("/data/Messy/A/B/x.jpg"), QStringLiteral("a <img src=x> reason")),
                  item(QStringLiteral("/data/Messy/2.jpg"), QStringLiteral("/data/Messy/A/y.jpg"))});
    QCOMPARE(tree_of(t), (QStringList{QStringLiteral("📁  A"), QStringLiteral("..📁  B"), QStringLiteral("....  x.jpg"),
                                      QStringLiteral("..  y.jpg")}));
    QVERIFY(t.tree_view->isVisibleTo(&t));
    QVERIFY(!t._plan_placeholder->isVisibleTo(&t));
    const QStandardItem *x = t.tree_model->item(0)->child(0)->child(0);
    // Leaf tooltips read "From: <source>\nReason: <reason>". Markup in the reason comes out as
    // literal text once rendered.
    QCOMPARE(rich_tooltip_as_shown(x->toolTip()), QStringLiteral("From: /data/Messy/1.jpg\nReason: a <img src=x> reason"));
    // An empty reason still leaves the "Reason: " label. This tooltip is compared raw, as stored.
    QCOMPARE(t.tree_model->item(0)->child(1)->toolTip(), QStringLiteral("From: /data/Messy/2.jpg\nReason: "));
    // Intermediate folders are expanded, so nested leaves are visible without clicking.
    QVERIFY(t.tree_view->isExpanded(t.tree_model->item(0)->child(0)->index()));

    // Outside the folder: ".." nodes. One destination twice: two leaves. Case matters.
    // Entries without a source or a destination are left out.
    t.build_tree({item(QStringLiteral("/data/Messy/1.jpg"), QStringLiteral("/data/Other/z.jpg")),
                  item(QStringLiteral("/data/Messy/2.jpg"), QStringLiteral("/data/Messy/Same/a.jpg")),
                  item(QStringLiteral("/data/Messy/3.jpg"), QStringLiteral("/data/Messy/Same/a.jpg")),
                  item(QStringLiteral("/data/Messy/4.jpg"), QStringLiteral("/data/Messy/same/b.jpg")),
                  item(QString(), QStringLiteral("/data/Messy/Skip/c.jpg")),
                  item(QStringLiteral("/data/Messy/5.jpg"), QString())});
    // The second build_tree replaces the first tree entirely. A destination outside current_path
    // hangs under a ".." folder, the same destination twice gives two leaves, "Same" and "same"
    // are separate folders, and entries missing either path are absent.
    QCOMPARE(tree_of(t), (QStringList{QStringLiteral("📁  .."), QStringLiteral("..📁  Other"),
                                      QStringLiteral("....  z.jpg"), QStringLiteral("📁  Same"),
                                      QStringLiteral("..  a.jpg"), QStringLiteral("..  a.jpg"),
                                      QStringLiteral("📁  same"), QStringLiteral("..  b.jpg")}));
}

// Feeds on_plan_ready directly, bypassing the network, to check how destinations are normalised.
void TestOrganizerTab::relative_destinations_made_absolute()
{
    analysed_view();
    OrganizerTab &t = *tab_;
    PlanItem rel;
    rel.original_path = base_ + QStringLiteral("/IMG_0001.jpg");
    rel.proposed_destination = QStringLiteral("Photos/./2021/../2022/a.jpg");
    PlanItem abs = rel;
    abs.original_path = base_ + QStringLiteral("/notes.txt");
    abs.proposed_destination = QStringLiteral("/srv/../srv/notes.txt");
    PlanItem none = rel;
    none.original_path = base_ + QStringLiteral("/sub/clip.bin");
    none.proposed_destination.clear();

    // Relative "Photos/./2021/../2022/a.jpg" is cleaned and joined to base_, giving
    // base_/Photos/2022/a.jpg. The absolute path is kept as written, "..", and all, and an empty
    // destination stays empty.
    t.on_plan_ready({rel, abs, none});
    QCOMPARE(t.plan.size(), 3);
    QCOMPARE(t.plan.at(0).proposed_destination, QDir::toNativeSeparators(base_ + QStringLiteral("/Photos/2022/a.jpg")));
    QCOMPARE(t.plan.at(1).proposed_destination, QStringLiteral("/srv/../srv/notes.txt"));
    QVERIFY(t.plan.at(2).proposed_destination.isEmpty());
    // The count comes from the plan size, so the entry without a destination still adds to "3
    // moves".
    QCOMPARE(t.plan_count_lbl->text(), QStringLiteral("3 moves")); // the entry without destination counts
}

// Checks that a cancelled editor changes nothing, and that applying an emptied table leaves a
// zero-move plan that Execute will not act on.
void TestOrganizerTab::customize_cancel_and_empty()
{
    analysed_view();
    OrganizerTab &t = *tab_;
    PlanItem a;
    a.original_path = base_ + QStringLiteral("/IMG_0001.jpg");
    a.proposed_destination = base_ + QStringLiteral("/Photos/a.jpg");
    PlanItem b = a;
    b.original_path = base_ + QStringLiteral("/notes.txt");
    b.proposed_destination = base_ + QStringLiteral("/Docs/notes.txt");
    t.on_plan_ready({a, b});
    // Snapshots of plan and tree, compared after the rejected dialog to prove neither was touched.
    const Plan before = t.plan;
    const QStringList tree_before = tree_of(t);

    // Edits and removals, then Cancel: nothing changes.
    dialogs_->on_dialog = [](QDialog *dialog) {
        // Edits row 0's folder and removes row 1, then rejects, so every change made inside the
        // dialog must be discarded.
        auto *d = qobject_cast<CustomizePlanDialog *>(dialog);
        d->table->item(0, CustomizePlanDialog::FOLDER_COLUMN)->setText(QStringLiteral("Elsewhere"));
        d->table->selectRow(1);
        d->remove_selected();
        return int(QDialog::Rejected);
    };
    // The private opener is called directly, so the dialog seam is exercised without a click.
    t._open_customize_dialog();
    QCOMPARE(t.plan, before);
    QCOMPARE(tree_of(t), tree_before);
    QCOMPARE(t.plan_count_lbl->text(), QStringLiteral("2 moves"));

    // Removing everything and applying leaves an empty tree and 0 moves; Execute does nothing.
    dialogs_->on_dialog = [](QDialog *dialog) {
        // Selecting all rows and removing them empties the table. Accepting then applies an empty
        // plan.
        auto *d = qobject_cast<CustomizePlanDialog *>(dialog);
        d->table->selectAll();
        d->remove_selected();
        return int(QDialog::Accepted);
    };
    t._open_customize_dialog();
    QVERIFY(t.plan.isEmpty());
    QCOMPARE(t.plan_count_lbl->text(), QStringLiteral("0 moves"));
    // With zero moves the view keeps step 3 active with Execute and Customize available, but the
    // Execute click below raises no question.
    QCOMPARE(state_of(t), QStringLiteral("done done active on on on hidden shown tree(0)"));
    QTest::mouseClick(t.btn_execute, Qt::LeftButton);
    QVERIFY(dialogs_->asked.isEmpty());
}

// Results that arrive after the view has moved on (Start over, or a different folder) must be
// dropped rather than applied to the new state.
void TestOrganizerTab::late_results_are_ignored()
{
    OrganizerTab &t = *tab_;
    tree_->write(QStringLiteral("Messy/a.txt"), "a");
    const QString other = tree_->mkdir(QStringLiteral("Other"));
    dialogs_->folder = base_;
    t.browse_folder();

    // A scan superseded by Start over before its result arrives.
    t.start_scan();
    // Reset runs before the scan thread can deliver. The QTRY and the short wait below let any
    // queued result be handled, so the empty checks prove it was discarded rather than still
    // pending.
    t.reset();
    QTRY_VERIFY(!t.scanner_thread || t.scanner_thread->isFinished());
    QTest::qWait(50);
    QVERIFY(t.analyzed_files.isEmpty());
    QVERIFY(log_of(t).isEmpty());
    QCOMPARE(state_of(t), QStringLiteral("active pending pending on off off hidden hidden placeholder"));

    // A plan superseded by choosing another folder before it arrives.
    t.start_scan();
    QTRY_COMPARE(t.analyzed_files.size(), 1);
    server_->enqueue(HttpTestReply::json(
        200, openai_reply({entry(base_ + QStringLiteral("/a.txt"), base_ + QStringLiteral("/Docs/a.txt"))})));
    // Generate is followed at once by choosing another folder, while the request is still in
    // flight.
    t.generate_plan();
    dialogs_->folder = other;
    t.browse_folder();
    // Waiting until the server has received the request makes sure the reply really is produced
    // after the folder change.
    QTRY_COMPARE(server_->request_count(), 1);
    QTRY_VERIFY(!t.planner_thread || t.planner_thread->isFinished());
    QTest::qWait(50);
    QVERIFY(t.plan.isEmpty());
    // The new folder is kept, the view is back to its first step with Analyse on, and no plan
    // summary was logged.
    QCOMPARE(t.current_path, other);
    QCOMPARE(state_of(t), QStringLiteral("active pending pending on off off hidden hidden placeholder"));
    QVERIFY(!log_of(t).contains(QStringLiteral("Plan ready")));
}

void TestOrganizerTab::closing_during_execution_stops_cleanly()
{
    OrganizerTab &t = *tab_;
    // 300 files of 2048 bytes spread over seven folders by i % 7 (for example, i = 9 goes to
    // Sorted/2/f9.txt), so that execution is still running when the view is closed.
    const int n = 300;
    QJsonArray plan;
    for (int i = 0; i < n; ++i) {
        const QString src = tree_->write(QStringLiteral("Messy/f%1.txt").arg(i), QByteArray(2048, 'x'));
        plan.append(entry(src, base_ + QStringLiteral("/Sorted/%1/f%2.txt").arg(i % 7).arg(i)));
    }
    dialogs_->folder = base_;
    t.browse_folder();
    t.start_scan();
    QTRY_COMPARE(t.analyzed_files.size(), n);
    server_->enqueue(HttpTestReply::json(200, openai_reply(plan)));
    t.generate_plan();
    QTRY_COMPARE(t.plan.size(), n);

    // answer_yes is still true from the fixture, so execution starts and an executor thread exists
    // at once.
    t.execute_plan();
    QVERIFY(t.executor_thread);
    // Close the view once the moves have begun (watching the disk, not the event loop, so
    // none of the executor's signals is handled first): it must let the move in hand finish
    // and stop.
    const QString first = base_ + QStringLiteral("/Sorted/0/f0.txt");
    // Polls the disk for up to 5000 ms without processing events, so the view is closed before any
    // executor signal has been handled.
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(first) && waited.elapsed() < 5000)
        QThread::yieldCurrentThread();
    // Destroying the view while the executor is mid-run.
    tab_.reset();

    // Every file is in exactly one place, whole.
    int moved = 0;
    // Each file must exist at exactly one of its two paths with all 2048 bytes, meaning no file
    // was lost, duplicated or cut short by the close.
    for (int i = 0; i < n; ++i) {
        const QString src = base_ + QStringLiteral("/f%1.txt").arg(i);
        const QString dst = base_ + QStringLiteral("/Sorted/%1/f%2.txt").arg(i % 7).arg(i);
        QVERIFY2(QFile::exists(src) != QFile::exists(dst), qPrintable(src));
        QCOMPARE(QFileInfo(QFile::exists(src) ? src : dst).size(), qint64(2048));
        moved += QFile::exists(dst);
    }
    // At least one completed move shows the close happened after execution had really started.
    QVERIFY(moved > 0);
}

void TestOrganizerTab::log_lines()
{
    OrganizerTab &t = *tab_;
    QCOMPARE(t.log_count_lbl->text(), QStringLiteral("0"));
    QCOMPARE(t.log_text->placeholderText(), QStringLiteral("> Awaiting first action…"));

    // Markup is logged as literal text with a "> " prefix, and the "err" level sets the colour
    // checked below.
    t._log_styled(QStringLiteral("<img src=x> & <b>bold</b>"), QStringLiteral("err"));
    t.log(QStringLiteral("Moving <i>a</i>.jpg -> /x/<i>a</i>.jpg"));
    t._log_styled(QStringLiteral("two\nlines"), QStringLiteral("nonsense"));
    // A two-line entry gets the "> " prefix only once, on its first line.
    QCOMPARE(log_of(t), QStringLiteral("> <img src=x> & <b>bold</b>\n> Moving <i>a</i>.jpg -> /x/<i>a</i>.jpg\n"
                                       "> two\nlines"));
    // Three entries give 3 although the text has four lines. The line break inside an entry stays
    // within one block, which matches missing_key's two-line error adding one block.
    QCOMPARE(t.log_count_lbl->text(), QStringLiteral("3"));

    // Colours by level.
    const auto colour_of = [&t](int block) {
        // Reads the foreground colour of a block's first fragment, which is the colour its level
        // applied.
        return t.log_text->document()->findBlockByNumber(block).begin().fragment().charFormat().foreground().color();
    };
    // The err level and the unknown "nonsense" level each have a fixed colour. The ok, info and
    // warn levels below each get their own.
    QCOMPARE(colour_of(0), QColor(QStringLiteral("#c85845")));
    QCOMPARE(colour_of(2), QColor(QStringLiteral("#a4adbf")));
    t._log_styled(QStringLiteral("ok"), QStringLiteral("ok"));
    t._log_styled(QStringLiteral("info"), QStringLiteral("info"));
    t._log_styled(QStringLiteral("warn"), QStringLiteral("warn"));
    QCOMPARE(colour_of(3), QColor(QStringLiteral("#b6efd6")));
    QCOMPARE(colour_of(4), QColor(QStringLiteral("#9ec7ff")));
    QCOMPARE(colour_of(5), QColor(QStringLiteral("#e6c98a")));
}

void TestOrganizerTab::widgets_and_looks()
{
    OrganizerTab &t = *tab_;
    QCOMPARE(t.btn_scan->text(), QStringLiteral("⚡  Analyse Folder"));
    QCOMPARE(t.btn_generate->text(), QStringLiteral("✦  Generate AI Plan"));
    // "&&" escapes the mnemonic marker, so the button shows a single "&" and has no shortcut key.
    QCOMPARE(t.btn_execute->text(), QStringLiteral("✓  Approve && Execute")); // shown with one "&"
    QCOMPARE(t.btn_reset->text(), QStringLiteral("↺  Start over"));
    QCOMPARE(t.path_input->objectName(), QStringLiteral("orgPathInput"));
    QCOMPARE(t.plan_panel->title_lbl->text(), QStringLiteral("PROPOSED ORGANIZATION"));
    QCOMPARE(t.log_panel->title_lbl->text(), QStringLiteral("ACTIVITY LOG"));
    QCOMPARE(t.log_panel->width(), 340);
    QVERIFY(t.plan_count_lbl->isVisibleTo(&t) && t.plan_count_lbl->text().isEmpty());
    QVERIFY(t.step3->desc_lbl->text().isEmpty());
    // A step card with an empty description keeps the same height as the others.
    QCOMPARE(t.step3->height(), t.step1->height());
    // The header's widgets follow the stretch, in the order added.
    QCOMPARE(t.plan_panel->header_layout->indexOf(t.customize_btn) + 1,
             t.plan_panel->header_layout->indexOf(t.plan_count_lbl));

    // Created in the "done" state, the card shows a check mark in place of its number, and going
    // back to active restores the number.
    StepCard card(QStringLiteral("2"), QStringLiteral("Title"), QStringLiteral("desc"), QStringLiteral("done"));
    QCOMPARE(card.num_lbl->text(), QStringLiteral("✓"));
    card.set_state(QStringLiteral("active"));
    QCOMPARE(card.num_lbl->text(), QStringLiteral("2"));
    card.set_done();
    // An unrecognised state falls back to "pending" and shows the number again.
    card.set_state(QStringLiteral("whatever"));
    QCOMPARE(card.state(), QStringLiteral("pending"));
    QCOMPARE(card.num_lbl->text(), QStringLiteral("2"));
    // set_active switches between "active" and "pending" only.
    card.set_active(true);
    QCOMPARE(card.state(), QStringLiteral("active"));
    card.set_active(false);
    QCOMPARE(card.state(), QStringLiteral("pending"));
    QVERIFY(!card.title_lbl->font().underline());

    // A panel created without an icon has no icon label, its title is first in the header, and the
    // title text is upper-cased.
    PanelFrame bare(QStringLiteral("Mixed Case"));
    QVERIFY(!bare.icon_lbl);
    QCOMPARE(bare.header_layout->itemAt(0)->widget(), static_cast<QWidget *>(bare.title_lbl));
    QCOMPARE(bare.title_lbl->text(), QStringLiteral("MIXED CASE"));
}

// QTEST_MAIN supplies main() and the application object the widgets need. The moc include is
// required because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TestOrganizerTab)
#include "test_organizer_tab.moc"
