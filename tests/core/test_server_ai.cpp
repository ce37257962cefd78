/*
 * Runs `ServerPlannerThread` against a local `HttpTestServer` to check the request it sends and
 * how each reply becomes a plan or an error text. `run_worker` starts the thread, waits for the
 * first `plan_ready` or `error_occurred`, joins the thread and checks that exactly one signal
 * came. `is_connection_failure` mirrors a check in the organizer view, so the tests can assert
 * which errors look like connection failures.
 */
#include "core/server_ai.h"

#include "support/http_test_server.h"
#include "support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;


namespace {

// Only path, type and extension are set; every other field keeps its default.
FileInfoPtr make_file(const QString &path, const QString &type, const QString &extension)
{
    auto f = std::make_shared<FileInfo>();
    f->path = path;
    f->type = type;
    f->extension = extension;
    return f;
}

// Exact texts expected when the connection is refused or closed without a reply, and when the
// server stays silent past the timeout.
const QString kUnreachable = u"Cannot reach the Corvane server.\nMake sure the backend is running (backend/run.bat) or check your internet connection."_s;
const QString kTooSlow = u"The server took too long to respond.\nTry again with a smaller folder, or check your connection."_s;

// The organizer view's test for a connection-type failure that falls back to a provider.
bool is_connection_failure(const QString &err)
{
    // Case-sensitive substring tests: the unreachable text matches on "Cannot reach" and
    // "connection", and the too-slow text matches on "connection".
    for (const char *word : {"Cannot reach", "connection", "network", "timed out", "Timeout"}) {
        if (err.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

struct Outcome {
    bool has_plan = false;
    Plan plan;
    QString error;
};

// Runs one worker to its end and returns what it emitted (exactly one signal).
Outcome run_worker(ServerPlannerThread &worker)
{
    QSignalSpy ready(&worker, &ServerPlannerThread::plan_ready);
    QSignalSpy failed(&worker, &ServerPlannerThread::error_occurred);
    worker.start();
    Outcome out;
    // If neither signal comes within 10 seconds, the default `Outcome` is returned, with no plan
    // and an empty error, so the callers' comparisons fail.
    if (!QTest::qWaitFor([&] { return ready.size() + failed.size() > 0; }, 10000))
        return out;
    worker.wait(10000);
    // Joining the thread and then processing events delivers any signal still queued, so a second
    // emission would be counted.
    QCoreApplication::processEvents();
    if (ready.size() + failed.size() != 1)
        out.error = u"more than one signal"_s;
    else if (!ready.isEmpty())
        out = {true, ready.at(0).at(0).value<Plan>(), {}};
    else
        out.error = failed.at(0).at(0).toString();
    return out;
}

} // namespace

class TestServerAi : public QObject {
    Q_OBJECT

private slots:
    // The request is a POST to /ai/organize with a bearer token. The body is one line of ASCII
    // JSON with "files" before "base_path". Each entry holds path, type, extension, the date only
    // when it is non-empty, and a summary only for documents. A null file becomes an entry of
    // empty strings. The token never reaches the log.
    void request_form()
    {
        HttpTestServer server;
        server.enqueue(HttpTestReply::json(200, "{\"plan\": []}"));

        auto photo = make_file(u"/p/Caf\u00e9.jpg"_s, u"image"_s, u".jpg"_s);
        photo->DateTimeOriginal = u"2021:07:04 18:30:00"_s;
        photo->summary = u"ignored"_s;
        auto undated = make_file(u"/p/b.png"_s, u"image"_s, u".png"_s);
        undated->DateTimeOriginal = QString();
        auto doc = make_file(u"C:\\docs\\a.txt"_s, u"document"_s, u".txt"_s);
        // With 119 's' characters the emoji is code point 120, so cutting at 120 code points keeps
        // it whole (two UTF-16 units) and drops "tail".
        doc->summary = QString(119, QLatin1Char('s')) + u"\U0001F600tail"_s; // the 120th code point is the emoji
        const FileInfoList files{photo, undated, doc, FileInfoPtr()};

        // Trailing slashes on the base URL are trimmed, so `api_base` equals the server's own URL.
        ServerPlannerThread worker(u"tok-1"_s, files, u"/p"_s, server.base_url() + u"///"_s);
        QCOMPARE(worker.api_base, server.base_url());
        LogCapture log;
        const Outcome out = run_worker(worker);
        QVERIFY(out.has_plan);
        QVERIFY(out.plan.isEmpty());

        const HttpTestRequest req = server.last_request();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.target, QByteArray("/ai/organize"));
        QCOMPARE(req.header("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(req.header("content-type"), QByteArray("application/json"));
        QVERIFY(!req.body.contains('\n'));
        for (const char c : req.body)
            QVERIFY(uchar(c) < 0x80);
        QVERIFY(req.body.startsWith("{\"files\":")); // files first, then base_path

        const QJsonObject body = QJsonDocument::fromJson(req.body).object();
        QCOMPARE(body.value(u"base_path"_s).toString(), u"/p"_s);
        const QJsonArray entries = body.value(u"files"_s).toArray();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0].toObject(), (QJsonObject{{u"path"_s, u"/p/Caf\u00e9.jpg"_s}, {u"type"_s, u"image"_s},
                                                     {u"extension"_s, u".jpg"_s}, {u"DateTimeOriginal"_s, u"2021:07:04 18:30:00"_s}}));
        // The undated image sends only path, type and extension because an empty date is left out.
        QCOMPARE(entries[1].toObject().keys().size(), 3);
        QCOMPARE(entries[2].toObject().value(u"path"_s).toString(), u"C:\\docs\\a.txt"_s);
        QCOMPARE(entries[2].toObject().value(u"summary"_s).toString(), QString(119, QLatin1Char('s')) + u"\U0001F600"_s);
        QCOMPARE(entries[3].toObject(), (QJsonObject{{u"path"_s, u""_s}, {u"type"_s, u""_s}, {u"extension"_s, u""_s}}));
        // Member order as sent.
        QVERIFY(ServerPlannerThread::_compact_files({photo}).startsWith(
            "[{\"path\":\"/p/Caf\\u00e9.jpg\",\"type\":\"image\",\"extension\":\".jpg\",\"DateTimeOriginal\":"));

        QVERIFY(log.has(QtInfoMsg, u"Sending 4 files to %1/ai/organize for AI planning\u2026"_s.arg(server.base_url())));
        QVERIFY(log.has(QtInfoMsg, u"AI plan received: 0 items"_s));
        QVERIFY(!log.contains(u"tok-1"_s));
    }

    // Only a 200 reply holding an object succeeds. A missing plan gives an empty plan, and
    // non-object items are dropped, which is why the first row expects one item. Any other status
    // is an error. 401 has a fixed text. Other statuses take the detail as a string, a number or
    // the message of an object, else "HTTP n". 503 has its own wording.
    void replies_data()
    {
        QTest::addColumn<HttpTestReply>("reply");
        QTest::addColumn<int>("plan_size"); // -1: an error is expected
        QTest::addColumn<QString>("error");  // exact, or a prefix ending in ": "

        QTest::newRow("200 plan") << HttpTestReply::json(200, "{\"plan\":[{\"original_path\":\"/a\",\"proposed_destination\":\"/b/a\",\"reason\":\"r\"},7]}")
                                  << 1 << QString();
        QTest::newRow("200 without plan") << HttpTestReply::json(200, "{\"status\":\"ok\"}") << 0 << QString();
        QTest::newRow("200 plan is a string") << HttpTestReply::json(200, "{\"plan\":\"soon\"}") << -1
                                              << u"Server returned an unexpected response format: "_s;
        QTest::newRow("200 array") << HttpTestReply::json(200, "[]") << -1
                                   << u"Server returned an unexpected response format: "_s;
        QTest::newRow("200 not json") << HttpTestReply::text(200, "hello") << -1
                                      << u"Server returned an unexpected response format: "_s;
        QTest::newRow("201 is an error") << HttpTestReply::json(201, "{\"plan\":[]}") << -1
                                         << u"Server returned an error: HTTP 201"_s;
        QTest::newRow("401") << HttpTestReply::json(401, "{\"detail\":\"expired\"}") << -1
                             << u"Your session has expired. Put a new access token into CORVANE_TOKEN in the .env file and try again."_s;
        QTest::newRow("500 detail.message") << HttpTestReply::json(500, "{\"detail\":{\"message\":\"model overloaded\"}}") << -1
                                            << u"Server returned an error: model overloaded"_s;
        QTest::newRow("500 detail without message") << HttpTestReply::json(500, "{\"detail\":{\"code\":3}}") << -1
                                                    << u"Server returned an error: HTTP 500"_s;
        QTest::newRow("422 detail string") << HttpTestReply::json(422, "{\"detail\":\"files must not be empty\"}") << -1
                                           << u"Server returned an error: files must not be empty"_s;
        QTest::newRow("404 detail number") << HttpTestReply::json(404, "{\"detail\":42}") << -1
                                           << u"Server returned an error: 42"_s;
        QTest::newRow("503 not json") << HttpTestReply::text(503, "<html>Service Unavailable</html>") << -1
                                      << u"Server error: AI service is temporarily unavailable.\n\nPlease try again in a moment."_s;
        QTest::newRow("503 detail") << HttpTestReply::json(503, "{\"detail\":\"warming up\"}") << -1
                                    << u"Server error: warming up\n\nPlease try again in a moment."_s;
        QTest::newRow("closed without reply") << HttpTestReply::hang_up() << -1 << kUnreachable;
        QTest::newRow("silent") << HttpTestReply::silent() << -1 << kTooSlow;
    }
    void replies()
    {
        QFETCH(HttpTestReply, reply);
        QFETCH(int, plan_size);
        QFETCH(QString, error);

        HttpTestServer server;
        // The default reply answers every request, so a resent request after a hang-up gets the
        // same treatment.
        server.set_default_reply(reply); // Qt resends once when a fresh connection is closed
        ServerPlannerThread worker(u"tok"_s, {make_file(u"/a"_s, u"unknown"_s, QString())}, u"/"_s,
                                   server.base_url(), 400ms);
        const Outcome out = run_worker(worker);
        if (plan_size >= 0) {
            QVERIFY2(out.has_plan, qPrintable(out.error));
            QCOMPARE(out.plan.size(), plan_size);
            return;
        }
        QVERIFY(!out.has_plan);
        // An expected error ending in ": " is a prefix, and some text must follow it.
        if (error.endsWith(u": "_s))
            QVERIFY2(out.error.startsWith(error) && out.error.size() > error.size(), qPrintable(out.error));
        else
            QCOMPARE(out.error, error);
        // Only the no-reply failures send the view to a direct provider.
        QCOMPARE(is_connection_failure(out.error), error == kUnreachable || error == kTooSlow);
    }

    // The port comes from a listener that is closed at once, so the worker's connection is refused
    // and reported as unreachable.
    void nothing_listening()
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        } // closed again: connections are refused
        ServerPlannerThread worker(u"tok"_s, {make_file(u"/a"_s, u"unknown"_s, QString())}, u"/"_s,
                                   u"http://127.0.0.1:%1/"_s.arg(port));
        const Outcome out = run_worker(worker);
        QCOMPARE(out.error, kUnreachable);
    }

    void invalid_address()
    {
        // A malformed address fails before any reply and yields the generic network-error prefix.
        ServerPlannerThread worker(u"tok"_s, {make_file(u"/a"_s, u"unknown"_s, QString())}, u"/"_s,
                                   u"ftp//nowhere"_s);
        const Outcome out = run_worker(worker);
        QVERIFY2(out.error.startsWith(u"Unexpected network error: "_s), qPrintable(out.error));
    }

    // `_safe_detail` returns the fallback unless the body is an object with "detail". A string is
    // returned as is, a number as text, and an object's "message" as text, or the fallback when it
    // has none. An array is returned as compact JSON.
    void safe_detail_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("detail");
        QTest::newRow("not json") << QByteArray("oops") << u"fb"_s;
        QTest::newRow("array") << QByteArray("[\"detail\"]") << u"fb"_s;
        QTest::newRow("no detail") << QByteArray("{\"error\":\"x\"}") << u"fb"_s;
        QTest::newRow("string") << QByteArray("{\"detail\":\"bad\"}") << u"bad"_s;
        QTest::newRow("object message") << QByteArray("{\"detail\":{\"message\":\"m\"}}") << u"m"_s;
        QTest::newRow("object message number") << QByteArray("{\"detail\":{\"message\":7}}") << u"7"_s;
        QTest::newRow("object without message") << QByteArray("{\"detail\":{}}") << u"fb"_s;
        QTest::newRow("list") << QByteArray("{\"detail\":[{\"loc\":[\"body\"]}]}") << u"[{\"loc\":[\"body\"]}]"_s;
    }
    void safe_detail()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        QCOMPARE(ServerPlannerThread::_safe_detail(body, u"fb"_s), detail);
    }

    void destroyed_mid_request_returns_quickly()
    {
        HttpTestServer server;
        server.set_default_reply(HttpTestReply::silent());
        auto worker = std::make_unique<ServerPlannerThread>(u"tok"_s, FileInfoList{make_file(u"/a"_s, u"unknown"_s, QString())},
                                                            u"/"_s, server.base_url());
        QSignalSpy failed(worker.get(), &ServerPlannerThread::error_occurred);
        worker->start();
        // Waiting until the server has the request makes the destruction happen while the worker
        // waits for a reply.
        QTRY_COMPARE(server.request_count(), 1);
        QElapsedTimer clock;
        clock.start();
        worker.reset();
        // Destroying the worker mid-request must finish within 5 seconds and emit no error signal.
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(failed.size(), 0);
    }
};

// Runs the tests under a `QCoreApplication`; the moc include is needed because the `Q_OBJECT`
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestServerAi)
#include "test_server_ai.moc"
