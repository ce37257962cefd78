// The desktop's service client against the real planning-service program, started the way
// a user starts it: a token made with `token new`, then `serve` on a free loopback port.
#include "core/metadata_reader.h"
#include "core/server_ai.h"

#include "support/media_fixtures.h"
#include "support/temp_tree.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// Body-size cap handed to the service with --max-body; body_over_the_cap_is_reported builds a
// request just above it.
constexpr int TEST_CAP = 64 * 1024;

// Listening on port 0 lets the OS pick a free loopback port; the probe closes when it goes out of
// scope, leaving the port for the service to bind.
int free_port()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Result of one ask: got_plan with plan on success, otherwise error holds the text to report.
struct Outcome {
    bool got_plan = false;
    Plan plan;
    QString error;
};

// Runs one ServerPlannerThread against the service and waits up to 60 s for plan_ready or
// error_occurred. The API base gets a trailing slash, and thread.wait() makes sure the thread has
// finished before the spies are read.
Outcome ask(const QString &token, const FileInfoList &files, const QString &base_path,
            const QString &api_base)
{
    ServerPlannerThread thread(token, files, base_path, api_base + QStringLiteral("/"));
    QSignalSpy plans(&thread, &ServerPlannerThread::plan_ready);
    QSignalSpy errors(&thread, &ServerPlannerThread::error_occurred);
    thread.start();
    const bool answered = QTest::qWaitFor([&] { return plans.count() + errors.count() > 0; }, 60000);
    thread.wait();
    Outcome outcome;
    // Anything other than exactly one signal counts as a failure and is put into error, so the
    // caller's QVERIFY2 prints it.
    if (!answered || plans.count() + errors.count() != 1) {
        outcome.error = QStringLiteral("expected exactly one signal, got %1").arg(plans.count() + errors.count());
        return outcome;
    }
    if (!plans.isEmpty()) {
        outcome.got_plan = true;
        // The spy stores each signal's arguments as QVariants; the first argument of the first
        // emission is the Plan.
        outcome.plan = plans.first().first().value<Plan>();
    } else {
        outcome.error = errors.first().first().toString();
    }
    return outcome;
}

} // namespace

class TestServiceEndToEnd : public QObject {
    Q_OBJECT

private:
    TempTree data_;
    QProcess service_;
    QString token_;
    QString api_base_;

    // Points CORVANE_SERVICE_DATA at the test's temporary folder so that `token new` and `serve`
    // share one token file, and removes CORVANE_SERVICE_PROVIDER so a value set in the calling
    // shell does not reach the service.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_SERVICE_DATA"), data_.path());
        env.remove(QStringLiteral("CORVANE_SERVICE_PROVIDER"));
        return env;
    }

private slots:
    // The token must exist before `serve` starts, and both processes get the same environment so
    // the service finds the stored digest. The printed token is kept in token_ for the requests.
    void initTestCase()
    {
        QProcess make_token;
        make_token.setProcessEnvironment(environment());
        make_token.start(QStringLiteral(CORVANE_SERVICE_EXE),
                         {QStringLiteral("token"), QStringLiteral("new")});
        QVERIFY(make_token.waitForFinished(30000));
        QCOMPARE(make_token.exitCode(), 0);
        const QString printed = QString::fromUtf8(make_token.readAllStandardOutput());
        // The token is the text after CORVANE_TOKEN= up to the first whitespace.
        const auto match = QRegularExpression(QStringLiteral("CORVANE_TOKEN=(\\S+)")).match(printed);
        QVERIFY2(match.hasMatch(), qPrintable(printed));
        token_ = match.captured(1);

        const int port = free_port();
        api_base_ = QStringLiteral("http://127.0.0.1:%1").arg(port);
        service_.setProcessEnvironment(environment());
        // The service's stderr goes to the test log, while stdout stays readable through QProcess.
        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service_.start(QStringLiteral(CORVANE_SERVICE_EXE),
                       {QStringLiteral("serve"), QStringLiteral("--port"), QString::number(port),
                        QStringLiteral("--max-body"), QString::number(TEST_CAP)});
        QVERIFY(service_.waitForStarted(10000));
        // Ready once /health answers.
        QNetworkAccessManager manager;
        bool ready = false;
        // Polls /health up to 100 times, each attempt waiting up to 5 s for a reply and pausing
        // 100 ms after a non-200 answer.
        for (int attempt = 0; attempt < 100 && !ready; ++attempt) {
            QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(api_base_ + QStringLiteral("/health"))));
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
            ready = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            reply->deleteLater();
            if (!ready)
                QTest::qWait(100);
        }
        QVERIFY(ready);
    }

    void cleanupTestCase()
    {
        // terminate() asks the service to stop; it must then exit normally within 10 s rather than
        // crash.
        service_.terminate();
        QVERIFY(service_.waitForFinished(10000));
        QCOMPARE(service_.exitStatus(), QProcess::NormalExit);
    }

    // Five real files of different kinds are analyzed and sent together; plan items must come back
    // in the order sent, and sub/report.pdf is placed by its kind only, so its subfolder does not
    // appear in the destination.
    void plan_for_a_small_folder()
    {
        TempTree folder;
        QVERIFY(write_test_jpeg(folder.path(QStringLiteral("holiday.jpg")), 64, 48,
                                {{QStringLiteral("Exif.Photo.DateTimeOriginal"),
                                  QStringLiteral("2023:07:14 09:30:00")}}));
        folder.write(QStringLiteral("notes.txt"), "Things to pack: tent, stove.");
        folder.write(QStringLiteral("sub/report.pdf"), "%PDF-1.4\n");
        QVERIFY(write_test_video(folder.path(QStringLiteral("clip.avi")), 4, 2.0, 32, 32));
        folder.write(QStringLiteral("song.mp3"), "ID3");
        FileInfoList files;
        for (const char *name : {"holiday.jpg", "notes.txt", "sub/report.pdf", "clip.avi", "song.mp3"})
            files << analyze_file(folder.path(QString::fromLatin1(name)));

        const Outcome outcome = ask(token_, files, folder.path(), api_base_);
        QVERIFY2(outcome.got_plan, qPrintable(outcome.error));
        QCOMPARE(outcome.plan.size(), 5);
        const QStringList expected{
            QStringLiteral("Images/2023/07 July/2023-07-14 09.30.00.jpg"),
            QStringLiteral("Documents/Text/notes.txt"),
            QStringLiteral("Documents/PDF/report.pdf"),
            QStringLiteral("Videos/clip.avi"),
            QStringLiteral("Audio/song.mp3"),
        };
        for (int i = 0; i < files.size(); ++i) {
            QCOMPARE(outcome.plan[i].original_path, files[i]->path);
            QCOMPARE(outcome.plan[i].proposed_destination, expected[i]);
            QVERIFY(!outcome.plan[i].reason.isEmpty());
        }
    }

    // A token with one extra character and an empty token must both come back as the client's
    // "session expired" message.
    void wrong_token_is_refused()
    {
        auto file = std::make_shared<FileInfo>();
        file->path = QStringLiteral("/tmp/a.txt");
        const Outcome outcome = ask(token_ + QStringLiteral("x"), {file}, QStringLiteral("/tmp"), api_base_);
        QVERIFY(!outcome.got_plan);
        QVERIFY2(outcome.error.startsWith(QStringLiteral("Your session has expired.")),
                 qPrintable(outcome.error));
        const Outcome empty = ask(QString(), {file}, QStringLiteral("/tmp"), api_base_);
        QVERIFY(empty.error.startsWith(QStringLiteral("Your session has expired.")));
    }

    // The client always sends a well-formed body, so a malformed one is sent by hand; the
    // service's reason must be what the client reads out of an error reply.
    void malformed_body_is_reported_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("detail");
        QTest::newRow("not JSON") << QByteArray("{\"files\": [") << QStringLiteral("The request body is not valid JSON.");
        QTest::newRow("files not an array") << QByteArray("{\"files\": 1, \"base_path\": \"/x\"}")
                                            << QStringLiteral("The request needs \"files\", an array of file entries.");
    }

    // Posts the body by hand with a valid token, expects HTTP 400, and checks that _safe_detail
    // pulls the service's message out of the reply; "HTTP 400" is the fallback it would use
    // otherwise.
    void malformed_body_is_reported()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(api_base_ + QStringLiteral("/ai/organize")));
        request.setRawHeader("Authorization", "Bearer " + token_.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = manager.post(request, body);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
        QCOMPARE(ServerPlannerThread::_safe_detail(reply->readAll(), QStringLiteral("HTTP 400")), detail);
        reply->deleteLater();
    }

    // Adds entries while count × 80 stays within TEST_CAP, taking each serialized entry as at
    // least 80 bytes: 819 × 80 = 65520 ≤ 65536, so a 820th is added and the loop stops. The client
    // prefixes the service's reason with "Server returned an error:".
    void body_over_the_cap_is_reported()
    {
        FileInfoList files;
        for (int i = 0; files.size() * 80 <= TEST_CAP; ++i) {
            auto file = std::make_shared<FileInfo>();
            file->path = QStringLiteral("/tmp/many/a-file-with-a-longish-name-%1.txt").arg(i);
            file->type = QStringLiteral("document");
            file->extension = QStringLiteral(".txt");
            files << file;
        }
        const Outcome outcome = ask(token_, files, QStringLiteral("/tmp/many"), api_base_);
        QVERIFY(!outcome.got_plan);
        QVERIFY2(outcome.error.startsWith(QStringLiteral("Server returned an error: The request body is larger")),
                 qPrintable(outcome.error));
    }
};

QTEST_GUILESS_MAIN(TestServiceEndToEnd)
#include "test_service_end_to_end.moc"
