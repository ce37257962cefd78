/*
 * Tests the model forwarder in two ways. The first test checks how desktop entries become file
 * records. The second makes a full round trip through PlanningServer to FakeProvider, a loopback
 * HTTP server that answers in the chat-completions shape. It checks that the service sends its own
 * key and every entry to the provider and passes a provider plan on. On a provider error it
 * expects either the rules plan or a 503, depending on ForwarderFailure.
 */
#include "service/model_forwarder.h"
#include "service/planning_server.h"
#include "service/planning_service.h"
#include "service/token_store.h"

#include "support/temp_tree.h"

#include <httplib.h>

#include <QTest>

#include <mutex>
#include <thread>

using nlohmann::json;

namespace {

// A stand-in for the OpenAI chat-completions endpoint on a free loopback port.
class FakeProvider {
public:
    // Registers the handler, binds a free loopback port and listens on its own thread. The loop
    // waits until the server runs, so no request can arrive before it listens.
    explicit FakeProvider(int status, std::string content) : status_(status), content_(std::move(content))
    {
        // The handler runs on the server's threads, so it records the Authorization header and the
        // body under the mutex for the test thread to read back. Every request gets the configured
        // status and a single choice whose message content is `content_`, even when that status is
        // an error.
        server_.Post("/v1/chat/completions", [this](const httplib::Request &req, httplib::Response &res) {
            {
                const std::lock_guard lock(mutex_);
                authorization_ = req.get_header_value("Authorization");
                request_ = req.body;
            }
            res.status = status_;
            res.set_content(json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content_}}}}}}}.dump(),
                            "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    // stop makes listen_after_bind return so the thread can be joined; destroying a thread that is
    // still joinable would terminate the program.
    ~FakeProvider()
    {
        server_.stop();
        thread_.join();
    }
    // The handler's route lies under this base, at /chat/completions.
    QByteArray base_url() const { return "http://127.0.0.1:" + QByteArray::number(port_) + "/v1"; }
    std::string authorization() const
    {
        const std::lock_guard lock(mutex_);
        return authorization_;
    }
    std::string request() const
    {
        const std::lock_guard lock(mutex_);
        return request_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    int status_;
    std::string content_;
    mutable std::mutex mutex_;
    std::string authorization_;
    std::string request_;
};

// Request body as the desktop sends it: one dated image and one document with a summary, both
// under base_path /m.
const char *FOLDER = R"({"files": [
    {"path": "/m/IMG_1.jpg", "type": "image", "extension": ".jpg", "DateTimeOriginal": "2024:07:04 18:30:00"},
    {"path": "/m/notes.txt", "type": "document", "extension": ".txt", "summary": "Shopping list"}
], "base_path": "/m"})";

} // namespace

class TestModelForwarder : public QObject {
    Q_OBJECT

private slots:
    void entries_become_records()
    {
        // Four elements: a Windows path, an entry with an empty DateTimeOriginal, a bare string
        // and an entry whose type is a number.
        const FileInfoList records = file_infos_from_entries(json::parse(R"([
            {"path": "C:\\a\\b.JPG", "type": "image", "extension": ".jpg", "DateTimeOriginal": "2020:01:01 00:00:00"},
            {"path": "/x/y.txt", "type": "document", "extension": ".txt", "summary": "hello", "DateTimeOriginal": ""},
            "skipped",
            {"path": "/x/z", "type": 3}
        ])"));
        // The bare string is skipped, which leaves three records.
        QCOMPARE(records.size(), 3);
        // The filename is cut after the last backslash and keeps its case.
        QCOMPARE(records[0]->filename, QStringLiteral("b.JPG"));
        QCOMPARE(records[0]->DateTimeOriginal.value_or(QString()), QStringLiteral("2020:01:01 00:00:00"));
        QCOMPARE(records[1]->summary, QStringLiteral("hello"));
        // An empty DateTimeOriginal becomes no value at all rather than an empty one.
        QVERIFY(!records[1]->DateTimeOriginal.has_value());
        QCOMPARE(records[2]->path, QStringLiteral("/x/z"));
        // A non-string type gives an empty type instead of dropping the entry.
        QCOMPARE(records[2]->type, QString());
    }

    void provider_outcomes_data()
    {
        QTest::addColumn<int>("provider_status");
        QTest::addColumn<bool>("may_fall_back");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("first_destination");

        // Each row gives the provider's status, whether the rules may take over, the expected
        // status and the first destination (empty for 503). With a 500 and fallback allowed, the
        // rules file the image by its capture time 2024:07:04 18:30:00 under Images/2024/07 July/
        // and name it after that time.
        QTest::newRow("provider plan") << 200 << true << 200 << QStringLiteral("Holidays/IMG_1.jpg");
        QTest::newRow("provider error, rules") << 500 << true << 200
                                              << QStringLiteral("Images/2024/07 July/2024-07-04 18.30.00.jpg");
        QTest::newRow("provider error, 503") << 500 << false << 503 << QString();
    }

    // The service asks the provider with its own key and passes the provider's plan on.
    void provider_outcomes()
    {
        QFETCH(int, provider_status);
        QFETCH(bool, may_fall_back);
        QFETCH(int, status);
        QFETCH(QString, first_destination);
        FakeProvider provider(provider_status, R"({"plan": [{"original_path": "/m/IMG_1.jpg",
            "proposed_destination": "Holidays/IMG_1.jpg", "reason": "summer"}]})");
        // Points the forwarder at FakeProvider; the test relies on the forwarder reading this
        // variable.
        qputenv("OPENAI_BASE_URL", provider.base_url());
        TempTree tree;
        const TokenStore tokens(tree.path(QStringLiteral("tokens.sha256")));
        // value() throws when the token could not be stored, which fails the test.
        const std::string token = tokens.create_token().value();
        auto service = std::make_shared<PlanningService>(tokens);
        service->set_forwarder(make_model_forwarder(QStringLiteral("openai"), QStringLiteral("server-key"),
                                                    QStringLiteral("gpt-test")),
                               may_fall_back ? ForwarderFailure::UseRules : ForwarderFailure::ServiceUnavailable);
        // Through the server, so the provider is asked from one of its worker threads.
        PlanningServer::Settings settings;
        // Port 0 lets the server choose a free port, which start returns.
        settings.port = 0;
        PlanningServer server(service, settings);
        const int port = server.start();
        QVERIFY(port > 0);
        httplib::Client client("127.0.0.1", port);
        // A long read timeout, because the reply waits for the provider round trip.
        client.set_read_timeout(60, 0);
        const auto reply = client.Post("/ai/organize", {{"Authorization", "Bearer " + token}}, FOLDER,
                                       "application/json");
        // Unset before the checks, so a failing check cannot leave it set for later tests.
        qunsetenv("OPENAI_BASE_URL");
        QVERIFY(reply);

        QCOMPARE(reply->status, status);
        // Checked in every row, including the 503 one: the provider is always asked, with the
        // service's key rather than the client's token.
        QCOMPARE(provider.authorization(), std::string("Bearer server-key"));
        // The second entry's path in the provider's request shows that the whole folder was
        // forwarded.
        QVERIFY(QByteArray::fromStdString(provider.request()).contains("/m/notes.txt"));
        const json body = json::parse(reply->body);
        // A refused request carries a textual "detail" instead of a plan.
        if (status == 200)
            QCOMPARE(QString::fromStdString(body.at("plan").at(0).at("proposed_destination")), first_destination);
        else
            QVERIFY(body.at("detail").is_string());
    }
};

QTEST_GUILESS_MAIN(TestModelForwarder)
#include "test_model_forwarder.moc"
