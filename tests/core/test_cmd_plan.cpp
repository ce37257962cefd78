// Runs the built corvane-cli against local test servers configured through .env.
#include "support/http_test_server.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Unlike the scan test, code is taken from exitCode() without checking the exit status, and it
// stays -1 only on timeout.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// These keys are removed from the child's environment so that the developer's own settings cannot
// override or add to what the test's .env provides.
const char *const kConfigKeys[] = {"CORVANE_TOKEN", "CORVANE_API", "AI_PROVIDER", "OPENAI_API_KEY", "OPENAI_BASE_URL",
                                   "OPENAI_MODEL", "OLLAMA_HOST", "OLLAMA_MODEL", "EXCLUSIONS", "GEMINI_API_KEY"};

// Runs `corvane-cli plan {dir}` in `cwd` (where .env lies), with none of the configuration
// keys inherited from this process's environment.
Run run_cli(const QString &cwd, const QString &dir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *key : kConfigKeys)
        env.remove(QString::fromLatin1(key));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(CORVANE_BINARY_DIR "/tools/corvane-cli"), {u"plan"_s, dir});
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Wraps plan_json as the content of a single assistant message in a chat-completions-shaped body,
// serialized compact.
QByteArray openai_reply(const QString &plan_json)
{
    const QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, plan_json}};
    const QJsonObject choice{{u"message"_s, message}, {u"finish_reason"_s, u"stop"_s}};
    return QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestCmdPlan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(QStringLiteral(CORVANE_BINARY_DIR "/tools/corvane-cli")))
            QSKIP("corvane-cli is not built");
    }

    void service_plan_with_absolute_destinations()
    {
        TempTree tree;
        const QString photo = tree.write(u"folder/a.txt"_s, "hello");
        HttpTestServer server;
        // The service returns a relative destination with "..", and the expected output below is
        // that path resolved against the scanned folder with the ".." collapsed:
        // "Docs/../Notes/a.txt" under folder becomes folder/Notes/a.txt.
        server.enqueue(HttpTestReply::json(200, "{\"plan\":[{\"original_path\":\"" + photo.toUtf8()
                                                    + "\",\"proposed_destination\":\"Docs/../Notes/a.txt\",\"reason\":\"text\"}]}"));
        // CORVANE_API ends in "/", yet the request target must still be exactly "/ai/organize", so
        // the slash may not be doubled when the route is joined.
        tree.write(u".env"_s, "CORVANE_TOKEN=tok-9\nCORVANE_API=" + server.base_url().toUtf8() + "/\n");

        const Run r = run_cli(tree.path(), tree.path(u"folder"_s));
        QVERIFY2(r.code == 0, r.err.constData());
        const QJsonArray plan = QJsonDocument::fromJson(r.out).object().value(u"plan"_s).toArray();
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].toObject().value(u"original_path"_s).toString(), photo);
        QCOMPARE(plan[0].toObject().value(u"proposed_destination"_s).toString(), tree.path(u"folder/Notes/a.txt"_s));
        QCOMPARE(plan[0].toObject().value(u"reason"_s).toString(), u"text"_s);

        const HttpTestRequest req = server.last_request();
        QCOMPARE(req.target, QByteArray("/ai/organize"));
        // The token from .env is sent as a Bearer authorization header.
        QCOMPARE(req.header("authorization"), QByteArray("Bearer tok-9"));
        QVERIFY(QFile::exists(photo)); // nothing is moved
    }

    void provider_route_and_fallback()
    {
        TempTree tree;
        tree.write(u"folder/a.txt"_s, "hello");
        HttpTestServer provider;
        // The provider's content is wrapped in a ```json fence that the CLI must strip, and its
        // absolute destination is expected to pass through unchanged.
        provider.enqueue(HttpTestReply::json(200, openai_reply(u"```json\n{\"plan\":[{\"original_path\":\"x\",\"proposed_destination\":\"/abs/a.txt\"}]}\n```"_s)));
        // The service address answers nothing (closed port): the provider is used instead.
        tree.write(u".env"_s, "CORVANE_TOKEN=tok\nCORVANE_API=http://127.0.0.1:1\nAI_PROVIDER=OpenAI\nOPENAI_API_KEY=sk-test\n"
                              "OPENAI_BASE_URL=" + provider.base_url().toUtf8() + "/v1\n");
        const Run r = run_cli(tree.path(), tree.path(u"folder"_s));
        QVERIFY2(r.code == 0, r.err.constData());
        // The fallback still reports the unreachable service on stderr, while the run succeeds,
        // and the API key must never be echoed there.
        QVERIFY(r.err.contains("Cannot reach the Corvane server."));
        QVERIFY(!r.err.contains("sk-test"));
        const QJsonArray plan = QJsonDocument::fromJson(r.out).object().value(u"plan"_s).toArray();
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].toObject().value(u"proposed_destination"_s).toString(), u"/abs/a.txt"_s);
        // With the provider route, the API key, not the service token, becomes the Bearer
        // credential.
        QCOMPARE(provider.last_request().header("authorization"), QByteArray("Bearer sk-test"));
    }

    void failures_go_to_stderr_data()
    {
        QTest::addColumn<QByteArray>("env_file");
        QTest::addColumn<HttpTestReply>("reply");
        QTest::addColumn<QByteArray>("message");
        // GEMINI_API_KEY is stripped from the environment, so selecting gemini leaves no key, and
        // the default reply shows that no server answer is needed for this failure.
        QTest::newRow("missing key") << QByteArray("AI_PROVIDER=gemini\n") << HttpTestReply()
                                     << QByteArray("No API key found for gemini.");
        // A 401 from the service is turned into the expired-session message.
        QTest::newRow("service error") << QByteArray("CORVANE_TOKEN=t\n") << HttpTestReply::json(401, "{}")
                                       << QByteArray("Your session has expired.");
        // A successful reply whose plan array is empty still counts as a failure.
        QTest::newRow("empty plan") << QByteArray("CORVANE_TOKEN=t\n") << HttpTestReply::json(200, "{\"plan\":[]}")
                                    << QByteArray("AI returned an empty plan.");
    }
    void failures_go_to_stderr()
    {
        QFETCH(QByteArray, env_file);
        QFETCH(HttpTestReply, reply);
        QFETCH(QByteArray, message);
        TempTree tree;
        tree.write(u"folder/a.txt"_s, "hello");
        HttpTestServer server;
        server.set_default_reply(reply);
        // Each env_file row ends in "\n", so CORVANE_API lands on its own line after it.
        tree.write(u".env"_s, env_file + "CORVANE_API=" + server.base_url().toUtf8() + "\n");
        const Run r = run_cli(tree.path(), tree.path(u"folder"_s));
        // These runtime failures exit with 1 and print no partial plan on stdout.
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(message), r.err.constData());
    }
};


QTEST_GUILESS_MAIN(TestCmdPlan)
#include "test_cmd_plan.moc"
