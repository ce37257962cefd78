/*
 * Tests PlanningServer over real loopback HTTP. Each test builds a RunningService, which creates a
 * token in a temporary tree, wraps a PlanningService and starts a server on a free port with a 64
 * KiB body cap. Requests go through QNetworkAccessManager via post and wait_for, or through a raw
 * QTcpSocket where the test must control the bytes. The cases cover a rules plan, refusals with
 * their status and detail text, the body cap for fixed and chunked bodies, unknown routes and
 * health, and forwarder outcomes. They also cover parallel serving, a port that is already taken,
 * and keeping tokens out of log messages.
 */
#include "service/planning_server.h"
#include "service/planning_service.h"
#include "service/token_store.h"

#include "support/temp_tree.h"

#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using nlohmann::json;

namespace {

// A small cap keeps the over-the-cap bodies near 64 KiB.
constexpr std::size_t TEST_CAP = 64 * 1024;

// A service on a free loopback port with one fresh token.
struct RunningService {
    // `tree` is declared before `tokens`, so the temporary folder exists before the store uses its
    // path. Members are destroyed in reverse order, so the server goes first. The store's data/
    // subfolder does not exist yet, so create_token also has to create it.
    explicit RunningService(PlanForwarder forwarder = {},
                            ForwarderFailure on_failure = ForwarderFailure::UseRules)
        : tokens(tree.path(QStringLiteral("data/tokens.sha256")))
    {
        token = tokens.create_token().value();
        auto service = std::make_shared<PlanningService>(tokens);
        // An empty forwarder leaves the service planning by the rules alone.
        if (forwarder)
            service->set_forwarder(std::move(forwarder), on_failure);
        PlanningServer::Settings settings;
        settings.port = 0;
        settings.max_body_bytes = TEST_CAP;
        settings.threads = 8;
        server = std::make_unique<PlanningServer>(service, settings);
        // Tests check port > 0 before relying on the server.
        port = server->start();
    }

    QUrl url(const QString &path = QStringLiteral("/ai/organize")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }

    TempTree tree;
    TokenStore tokens;
    std::string token;
    std::unique_ptr<PlanningServer> server;
    int port = -1;
};

// status stays 0 when no HTTP status came back, and body is a discarded JSON value when the reply
// was not JSON.
struct Answer {
    int status = 0;
    json body;
    QByteArray content_type;
};

QNetworkRequest json_request(const QUrl &url, const QByteArray &authorization)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A null array sends no header at all; an empty but non-null one would send an empty
    // Authorization header.
    if (!authorization.isNull())
        request.setRawHeader("Authorization", authorization);
    return request;
}

Answer wait_for(QNetworkReply *reply)
{
    // A reply that has already finished emitted `finished` before this connection could exist, so
    // waiting for it would never end.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // Parses without exceptions: a non-JSON body becomes a discarded value, for which detail_of
    // returns empty.
    answer.body = json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    return answer;
}

// Each call uses its own manager, which is destroyed once the answer has been read.
Answer post(const QUrl &url, const QByteArray &authorization, const QByteArray &body)
{
    QNetworkAccessManager manager;
    return wait_for(manager.post(json_request(url, authorization), body));
}

QByteArray bearer(const std::string &token)
{
    return "Bearer " + QByteArray::fromStdString(token);
}

const QByteArray SMALL_FOLDER = R"({"files": [
    {"path": "/home/u/mess/IMG_1.jpg", "type": "image", "extension": ".jpg", "DateTimeOriginal": "2024:07:04 18:30:00"},
    {"path": "/home/u/mess/taxes.pdf", "type": "document", "extension": ".pdf", "summary": "Tax"},
    {"path": "/home/u/mess/clip.mp4", "type": "video", "extension": ".mp4"}
], "base_path": "/home/u/mess"})";

// Returns empty for anything but an object with a string "detail", so checks with contains fail
// instead of throwing.
QString detail_of(const Answer &answer)
{
    if (!answer.body.is_object() || !answer.body.contains("detail")
        || !answer.body["detail"].is_string())
        return {};
    return QString::fromStdString(answer.body["detail"].get<std::string>());
}

// at throws when the body has no "plan", and QtTest reports that as a failure.
QStringList destinations_of(const Answer &answer)
{
    QStringList destinations;
    for (const json &item : answer.body.at("plan"))
        destinations << QString::fromStdString(item.at("proposed_destination"));
    return destinations;
}

} // namespace

class TestPlanningServer : public QObject {
    Q_OBJECT

private slots:
    void plan_for_a_small_folder()
    {
        RunningService service;
        QVERIFY(service.port > 0);
        const Answer answer = post(service.url(), bearer(service.token), SMALL_FOLDER);
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.content_type.startsWith("application/json"));
        // The rules choose by type and keep the order of `files`. The dated image goes into year
        // and month folders and is named after its capture time, the PDF goes to Documents/PDF and
        // the video to Videos.
        QCOMPARE(destinations_of(answer),
                 (QStringList{QStringLiteral("Images/2024/07 July/2024-07-04 18.30.00.jpg"),
                              QStringLiteral("Documents/PDF/taxes.pdf"),
                              QStringLiteral("Videos/clip.mp4")}));
        for (const json &item : answer.body.at("plan")) {
            QVERIFY(item.at("original_path").is_string());
            QVERIFY(!item.at("reason").get<std::string>().empty());
        }
    }

    void refused_requests_data()
    {
        QTest::addColumn<QByteArray>("authorization"); // "VALID" stands for the real token
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail_part");

        QTest::newRow("no token") << QByteArray() << SMALL_FOLDER << 401 << QStringLiteral("Missing");
        QTest::newRow("empty bearer") << QByteArray("Bearer ") << SMALL_FOLDER << 401 << QStringLiteral("Missing");
        QTest::newRow("wrong token") << QByteArray("Bearer nope") << SMALL_FOLDER << 401 << QStringLiteral("not valid");
        // A valid token under another scheme still counts as missing, because only Bearer is
        // accepted.
        QTest::newRow("other scheme") << QByteArray("Basic VALID") << SMALL_FOLDER << 401 << QStringLiteral("Missing");
        // A wrong token with a malformed body gives 401, not 400, so the token is checked before
        // the body is parsed.
        QTest::newRow("wrong token, malformed body") << QByteArray("Bearer nope") << QByteArray("{") << 401 << QStringLiteral("not valid");
        QTest::newRow("not JSON") << QByteArray("VALID") << QByteArray("{\"files\": [") << 400 << QStringLiteral("not valid JSON");
        QTest::newRow("empty body") << QByteArray("VALID") << QByteArray("") << 400 << QStringLiteral("not valid JSON");
        QTest::newRow("array body") << QByteArray("VALID") << QByteArray("[]") << 400 << QStringLiteral("JSON object");
        // The following rows check the object's shape: "files" must be an array, "base_path" must
        // be present and every entry needs a path, which the detail names by its index.
        QTest::newRow("files not an array") << QByteArray("VALID") << QByteArray(R"({"files": {}, "base_path": "/x"})") << 400 << QStringLiteral("\"files\"");
        QTest::newRow("no base path") << QByteArray("VALID") << QByteArray(R"({"files": []})") << 400 << QStringLiteral("\"base_path\"");
        QTest::newRow("entry without path") << QByteArray("VALID") << QByteArray(R"({"files": [{"type": "image"}], "base_path": "/x"})") << 400 << QStringLiteral("Entry 0");
        // The byte 0xff is not valid UTF-8, so the JSON parser refuses the body.
        QTest::newRow("invalid UTF-8") << QByteArray("VALID") << QByteArray("{\"files\": [], \"base_path\": \"\xff\"}") << 400 << QStringLiteral("not valid JSON");
    }

    void refused_requests()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, detail_part);
        RunningService service;
        // A bare "VALID" becomes a whole Bearer header; replace then puts the real token into
        // "Basic VALID", so that row tests the scheme and not the token.
        if (authorization == "VALID")
            authorization = bearer(service.token);
        authorization.replace("VALID", QByteArray::fromStdString(service.token));
        const Answer answer = post(service.url(), authorization, body);
        QCOMPARE(answer.status, status);
        // The actual detail is printed when the check fails.
        QVERIFY2(detail_of(answer).contains(detail_part), qPrintable(detail_of(answer)));
    }

    void empty_folder_gives_empty_plan()
    {
        RunningService service;
        const Answer answer = post(service.url(), bearer(service.token),
                                   R"({"files": [], "base_path": "/x"})");
        QCOMPARE(answer.status, 200);
        // Compares the whole body, so the reply may hold nothing besides the empty plan.
        QVERIFY(answer.body == json::parse(R"({"plan": []})"));
    }

    void body_over_the_cap()
    {
        RunningService service;
        // Entries are appended until the body exceeds TEST_CAP and then closed, so the body stays
        // valid JSON and only its size can cause the refusal.
        QByteArray big = R"({"files": [)";
        while (std::size_t(big.size()) <= TEST_CAP)
            big += R"({"path": "/x/a-rather-long-file-name-for-padding.txt", "type": "document"},)";
        big += R"({"path": "/x/last.txt"}], "base_path": "/x"})";
        const Answer answer = post(service.url(), bearer(service.token), big);
        // After a 413 the next request must still succeed, which shows the refusal does not
        // disable the server.
        QCOMPARE(answer.status, 413);
        QVERIFY(detail_of(answer).contains(QStringLiteral("larger than")));
        // The service goes on answering.
        QCOMPARE(post(service.url(), bearer(service.token), SMALL_FOLDER).status, 200);
    }

    // A chunked body carries no length up front; the cap must still hold while it is read.
    void chunked_body_over_the_cap()
    {
        RunningService service;
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(service.port));
        QVERIFY(socket.waitForConnected(5000));
        // Written by hand to control the chunked framing: eight chunks of 16 KiB add up to 128
        // KiB, twice the cap.
        socket.write("POST /ai/organize HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: "
                     + bearer(service.token)
                     + "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        const QByteArray chunk(16 * 1024, ' ');
        // Stops early once the server closes the connection, which it may do after refusing
        // partway through.
        for (int i = 0; i < 8 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
            // The chunk size is written in hex: 16384 bytes is 4000.
            socket.write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            socket.waitForBytesWritten(5000);
        }
        QByteArray reply;
        // Reads until the end of the status and header block, or gives up after 5 s without data.
        while (!reply.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
            reply += socket.readAll();
        QVERIFY2(reply.startsWith("HTTP/1.1 413"), reply.constData());
        QCOMPARE(post(service.url(), bearer(service.token), SMALL_FOLDER).status, 200);
    }

    void other_addresses_answer_with_a_detail()
    {
        RunningService service;
        QNetworkAccessManager manager;
        // A GET to the planning route gives 404 with a detail. /health answers 200 even without an
        // Authorization header.
        const Answer get = wait_for(manager.get(json_request(service.url(), bearer(service.token))));
        QCOMPARE(get.status, 404);
        QVERIFY(!detail_of(get).isEmpty());
        const Answer health = wait_for(manager.get(QNetworkRequest(service.url(QStringLiteral("/health")))));
        QCOMPARE(health.status, 200);
    }

    void forwarder_outcomes_data()
    {
        QTest::addColumn<bool>("forwarder_succeeds");
        QTest::addColumn<bool>("may_fall_back");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("first_destination");

        QTest::newRow("model plan") << true << true << 200 << QStringLiteral("Model/IMG_1.jpg");
        QTest::newRow("model fails, rules") << false << true << 200 << QStringLiteral("Images/2024/07 July/2024-07-04 18.30.00.jpg");
        QTest::newRow("model fails, no fallback") << false << false << 503 << QString();
    }

    void forwarder_outcomes()
    {
        QFETCH(bool, forwarder_succeeds);
        QFETCH(bool, may_fall_back);
        QFETCH(int, status);
        QFETCH(QString, first_destination);
        // Throws to simulate a provider failure. It returns nullopt when its inputs differ from
        // SMALL_FOLDER, so the model's destination appears only if base_path and all three entries
        // reached it.
        auto forwarder = [forwarder_succeeds](const json &files,
                                              const std::string &base_path) -> std::optional<json> {
            if (!forwarder_succeeds)
                throw std::runtime_error("provider down");
            if (base_path != "/home/u/mess" || files.size() != 3)
                return std::nullopt;
            return json::parse(R"([{"original_path": "/home/u/mess/IMG_1.jpg",
                                    "proposed_destination": "Model/IMG_1.jpg",
                                    "reason": "model"}])");
        };
        // With ServiceUnavailable the thrown error becomes a 503; with UseRules the rules plan is
        // returned.
        RunningService service(forwarder, may_fall_back ? ForwarderFailure::UseRules
                                                        : ForwarderFailure::ServiceUnavailable);
        const Answer answer = post(service.url(), bearer(service.token), SMALL_FOLDER);
        QCOMPARE(answer.status, status);
        if (status == 200)
            QCOMPARE(destinations_of(answer).value(0), first_destination);
        else
            QVERIFY(!detail_of(answer).isEmpty());
    }

    // Several requests are inside the planner at the same moment: each call waits until
    // four are in, which only happens when the server works on them in parallel.
    void clients_are_served_at_once()
    {
        std::atomic_int inside{0};
        std::atomic_int most_inside{0};
        // Each call counts itself in and raises most_inside to the highest count seen. It then
        // waits up to 500 × 10 ms = 5 s for four calls to be inside together before leaving.
        auto forwarder = [&](const json &, const std::string &) -> std::optional<json> {
            const int now = ++inside;
            int seen = most_inside.load();
            // compare_exchange_weak reloads `seen` when it fails, so the loop ends once
            // most_inside is at least `now`, whoever raised it.
            while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
            }
            for (int i = 0; i < 500 && most_inside.load() < 4; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            --inside;
            return std::nullopt; // the rules answer
        };
        // RunningService configures 8 threads, enough to serve all six requests at once.
        RunningService service(forwarder);
        QNetworkAccessManager manager;
        QList<QNetworkReply *> replies;
        // All six are sent before any is awaited, so they are in flight together.
        for (int i = 0; i < 6; ++i)
            replies << manager.post(json_request(service.url(), bearer(service.token)), SMALL_FOLDER);
        for (QNetworkReply *reply : replies)
            QCOMPARE(wait_for(reply).status, 200);
        // Without parallel serving each call would wait the full 5 s alone and the maximum would
        // stay below four.
        QVERIFY2(most_inside.load() >= 4, qPrintable(QString::number(most_inside.load())));
    }

    // A second service on a port in use must fail rather than share it.
    void port_in_use_is_refused()
    {
        RunningService first;
        QVERIFY(first.port > 0);
        PlanningServer::Settings settings;
        settings.port = first.port;
        // The second server shares the first one's token store and only binds; -1 means the port
        // could not be taken.
        PlanningServer second(std::make_shared<PlanningService>(first.tokens), settings);
        QCOMPARE(second.bind(), -1);
        // The first server keeps answering after the failed attempt.
        QCOMPARE(post(first.url(), bearer(first.token), SMALL_FOLDER).status, 200);
    }

    void token_never_reaches_the_log()
    {
        // Static, because the handler must be a captureless lambda to convert to a function
        // pointer. The mutex is needed because server threads can log at the same time as the test
        // thread.
        static QMutex mutex;
        static QStringList lines;
        const auto previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) {
                QMutexLocker lock(&mutex);
                lines << message;
            });
        {
            RunningService service;
            // A valid request, a wrong token and a malformed body, so each of these paths gets the
            // chance to log.
            post(service.url(), bearer(service.token), SMALL_FOLDER);
            post(service.url(), bearer(service.token + "x"), SMALL_FOLDER);
            post(service.url(), bearer(service.token), "{");
            // Stopped first, so no server thread logs while `lines` is read. The following
            // create_token keeps the first token and logs too, and the fresh token is checked as
            // well.
            service.server->stop();
            const std::string fresh = service.tokens.create_token(true).value();
            QMutexLocker lock(&mutex);
            QVERIFY(!lines.isEmpty());
            for (const QString &line : std::as_const(lines)) {
                QVERIFY2(!line.contains(QString::fromStdString(service.token)), qPrintable(line));
                QVERIFY2(!line.contains(QString::fromStdString(fresh)), qPrintable(line));
                // No line may contain "Bearer" at all, so not even the header is echoed.
                QVERIFY2(!line.contains(QStringLiteral("Bearer")), qPrintable(line));
            }
        }
        // Restored after the service is destroyed, so its shutdown messages are captured too.
        qInstallMessageHandler(previous);
    }
};

QTEST_GUILESS_MAIN(TestPlanningServer)
#include "test_planning_server.moc"
