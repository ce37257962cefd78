/*
 * Qt Test cases for the AI folder organizer: prompt text, provider family detection, reply
 * parsing, the HTTP request each family sends, failure handling, the planner thread, and provider
 * settings read from a .env file. init gives each test a fresh temporary directory as its working
 * directory. Any .env or debug_ai_response.txt a test writes lands there and is removed in
 * cleanup. Network tests point a provider's base URL variable at a local HttpTestServer through
 * ScopedEnv, queue canned replies, then inspect the recorded request and the captured log. Most
 * checks are data-driven: a _data slot adds rows that the slot of the same name fetches.
 */
#include "core/ai_agent.h"

#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;


namespace {

// Fills only path, filename, type and extension; tests set any other metadata themselves. The
// filename is the text after the last '/', so "/data/scan.png" gives "scan.png", while a backslash
// path with no '/' keeps the whole string.
FileInfoPtr make_file(const QString &path, const QString &type, const QString &extension)
{
    auto f = std::make_shared<FileInfo>();
    f->path = path;
    f->filename = path.section(QLatin1Char('/'), -1);
    f->type = type;
    f->extension = extension;
    return f;
}

QJsonObject parse_object(const QByteArray &body)
{
    // A body that is not a JSON object gives an empty object, so later member checks fail cleanly
    // instead of crashing.
    return QJsonDocument::fromJson(body).object();
}

QStringList sorted_keys(const QJsonObject &o)
{
    // Sorted so each expected member list can be written in alphabetical order, whatever order the
    // keys come back in.
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Only the pointer is kept, so the name must outlive the object; callers pass literals or a
    // QByteArray that lives through the whole test. The destructor unsets the variable and does
    // not restore any earlier value.
    ScopedEnv(const char *name, const QByteArray &value) : name_(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(name_); }

private:
    const char *name_;
};

// A one-item plan that moves /a.txt. It serves as the model's text in the parsing rows and inside
// every provider reply.
const QByteArray kPlanJson = QByteArray(
    "{\"plan\": [{\"original_path\": \"/a.txt\", \"proposed_destination\": \"Docs/a.txt\", \"reason\": \"text\"}]}");

} // namespace

class TestAiAgent : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test. ScopedCwd moves the working directory into the temporary tree, so
    // relative files such as .env and the debug reply file are per test.
    void init()
    {
        tree_ = std::make_unique<TempTree>();
        QVERIFY(tree_->is_valid());
        cwd_ = std::make_unique<ScopedCwd>(tree_->path()); // debug file and .env land here
    }
    // The working directory is restored before the tree is deleted, so the process is never left
    // inside a removed directory.
    void cleanup()
    {
        cwd_.reset();
        tree_.reset();
    }

    // Pins the prompt exactly. Only original_path, type and extension are always sent.
    // DateTimeOriginal goes only for images with a non-empty value, and summary only for
    // documents. Width, camera make, video duration and video summary are left out. Non-ASCII
    // text, quotes, backslashes and tabs in file entries are JSON-escaped, while the base path
    // goes into the prompt unescaped.
    void prompt_matches_golden_text()
    {
        FileInfoList files;
        auto photo = make_file(QStringLiteral("/data/Fotos/Caf\u00e9 \u2615.JPG"), QStringLiteral("image"), QStringLiteral(".jpg"));
        photo->DateTimeOriginal = QStringLiteral("2021:07:04 18:30:00");
        photo->width = 4000; // never sent
        photo->Make = QStringLiteral("Canon");
        files << photo;
        auto doc = make_file(QStringLiteral("C:\\Users\\Ann\\Documents\\notes \"v2\".txt"), QStringLiteral("document"), QStringLiteral(".txt"));
        // The summary is cut after 98 x's, the ü and the emoji, so the file entry shows no z at
        // all. The emoji's two UTF-16 units stay together as one escaped surrogate pair.
        doc->summary = QString(98, QLatin1Char('x')) + QStringLiteral("\u00fc\U0001F600") + QString(50, QLatin1Char('z'));
        files << doc;
        files << make_file(QStringLiteral("/data/scan.png"), QStringLiteral("image"), QStringLiteral(".png"));
        auto empty_date = make_file(QStringLiteral("/data/b.png"), QStringLiteral("image"), QStringLiteral(".png"));
        empty_date->DateTimeOriginal = QString();
        files << empty_date;
        auto clip = make_file(QStringLiteral("/v/clip.mp4"), QStringLiteral("video"), QStringLiteral(".mp4"));
        clip->duration_seconds = 12.5;
        clip->DateTimeOriginal = QStringLiteral("2020:01:01 00:00:00"); // only images send it
        clip->summary = QStringLiteral("not sent"); // only documents send it
        files << clip;
        files << make_file(QStringLiteral("/data/README\t1"), QStringLiteral("unknown"), QString());

        const QString expected = QStringLiteral(
            "You are an expert AI file organizer. Analyze the following files and create a custom folder structure based on contents, types, and metadata. Categorize photos by date/event, documents by type/topic. IMPORTANT: As part of the 'proposed_destination', you should also logically rename files to have a highly descriptive and clear filename based on their contents or metadata. The base destination path is '/data/\u00c4rger'. Return ONLY a valid JSON object without markdown formatting, matching this schema:\n"
            "{\n"
            "  \"plan\": [\n"
            "    {\n"
            "      \"original_path\": \"the exact original_path from input\",\n"
            "      \"proposed_destination\": \"the full path including filename where it should be moved\",\n"
            "      \"reason\": \"brief reason\"\n"
            "    }\n"
            "  ]\n"
            "}\n"
            "\n"
            "Files:\n"
            "[\n"
            "  {\n"
            "    \"original_path\": \"/data/Fotos/Caf\\u00e9 \\u2615.JPG\",\n"
            "    \"type\": \"image\",\n"
            "    \"extension\": \".jpg\",\n"
            "    \"DateTimeOriginal\": \"2021:07:04 18:30:00\"\n"
            "  },\n"
            "  {\n"
            "    \"original_path\": \"C:\\\\Users\\\\Ann\\\\Documents\\\\notes \\\"v2\\\".txt\",\n"
            "    \"type\": \"document\",\n"
            "    \"extension\": \".txt\",\n"
            "    \"summary\": \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\\u00fc\\ud83d\\ude00\"\n"
            "  },\n"
            "  {\n"
            "    \"original_path\": \"/data/scan.png\",\n"
            "    \"type\": \"image\",\n"
            "    \"extension\": \".png\"\n"
            "  },\n"
            "  {\n"
            "    \"original_path\": \"/data/b.png\",\n"
            "    \"type\": \"image\",\n"
            "    \"extension\": \".png\"\n"
            "  },\n"
            "  {\n"
            "    \"original_path\": \"/v/clip.mp4\",\n"
            "    \"type\": \"video\",\n"
            "    \"extension\": \".mp4\"\n"
            "  },\n"
            "  {\n"
            "    \"original_path\": \"/data/README\\t1\",\n"
            "    \"type\": \"unknown\",\n"
            "    \"extension\": \"\"\n"
            "  }\n"
            "]");
        const QString prompt = AIFolderOrganizer::build_prompt(files, QStringLiteral("/data/\u00c4rger"));
        QCOMPARE(prompt, expected);
    }

    // An empty list prints as "[]". A null FileInfoPtr still prints an entry, with all three
    // members null instead of being skipped.
    void file_list_edge_forms()
    {
        QCOMPARE(AIFolderOrganizer::build_file_list({}), QStringLiteral("[]"));
        // A missing record gives null members.
        QCOMPARE(AIFolderOrganizer::build_file_list({FileInfoPtr()}),
                 QStringLiteral("[\n  {\n    \"original_path\": null,\n    \"type\": null,\n    \"extension\": null\n  }\n]"));
    }

    // Family detection is a case-insensitive substring match checked in a fixed order.
    // "openai-claude" resolves to OpenAI, so openai is tested before anthropic. "mygrokker" is XAI
    // because it contains grok. "gpt" alone matches no family.
    void family_by_substring_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("family");
        QTest::newRow("openai") << "openai" << int(AIFolderOrganizer::Family::OpenAI);
        QTest::newRow("Claude-3") << "Claude-3" << int(AIFolderOrganizer::Family::Anthropic);
        QTest::newRow("anthropic") << "anthropic" << int(AIFolderOrganizer::Family::Anthropic);
        QTest::newRow("Google") << "Google" << int(AIFolderOrganizer::Family::Gemini);
        QTest::newRow("gemini") << "gemini" << int(AIFolderOrganizer::Family::Gemini);
        QTest::newRow("grok inside") << "mygrokker" << int(AIFolderOrganizer::Family::XAI);
        QTest::newRow("xai") << "XAI" << int(AIFolderOrganizer::Family::XAI);
        QTest::newRow("ollama") << "ollama" << int(AIFolderOrganizer::Family::Ollama);
        QTest::newRow("openai before claude") << "openai-claude" << int(AIFolderOrganizer::Family::OpenAI);
        QTest::newRow("gpt") << "gpt" << int(AIFolderOrganizer::Family::None);
        QTest::newRow("empty") << "" << int(AIFolderOrganizer::Family::None);
    }
    void family_by_substring()
    {
        QFETCH(QString, provider);
        QFETCH(int, family);
        const AIFolderOrganizer organizer(provider, QStringLiteral("k"), QStringLiteral("m"));
        QCOMPARE(int(organizer.family()), family);
        // The provider name is stored lower-cased, for example "Claude-3" becomes "claude-3".
        QCOMPARE(organizer.provider, provider.toLower());
    }

    // "gpt" maps to no family, so no client exists. An empty file list also stops early. Both
    // cases log the same critical line and send no request, even though OPENAI_BASE_URL points at
    // a live test server.
    void no_client_or_no_files_sends_nothing()
    {
        HttpTestServer server;
        ScopedEnv env("OPENAI_BASE_URL", server.base_url().toUtf8());
        const FileInfoList files{make_file(QStringLiteral("/a.txt"), QStringLiteral("document"), QStringLiteral(".txt"))};
        LogCapture log;
        QVERIFY(AIFolderOrganizer(QStringLiteral("gpt"), QStringLiteral("k")).generate_plan(files, QStringLiteral("/")).isEmpty());
        QVERIFY(AIFolderOrganizer(QStringLiteral("openai"), QStringLiteral("k")).generate_plan({}, QStringLiteral("/")).isEmpty());
        QVERIFY(log.has(QtCriticalMsg, QStringLiteral("No files or no AI client available.")));
        QCOMPARE(server.request_count(), 0);
    }

    void ollama_host_forms_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("base");
        QTest::newRow("unset") << QString() << "http://127.0.0.1:11434";
        QTest::newRow("host:port") << "10.0.0.5:1234" << "http://10.0.0.5:1234";
        QTest::newRow("bare host") << "gpu-box" << "http://gpu-box:11434";
        QTest::newRow("http without port") << "http://gpu-box" << "http://gpu-box:80";
        QTest::newRow("https with path") << "https://gpu-box/ollama/" << "https://gpu-box:443/ollama";
        QTest::newRow("bad port") << "gpu-box:99999" << "http://127.0.0.1:11434";
    }
    void ollama_host_forms()
    {
        QFETCH(QString, setting);
        QFETCH(QString, base);
        // A null setting writes no .env, testing the unset default. An empty but non-null string
        // would still write the file.
        if (!setting.isNull())
            tree_->write(QStringLiteral(".env"), "OLLAMA_HOST=" + setting.toUtf8() + "\n");
        QCOMPARE(AIFolderOrganizer(QStringLiteral("ollama")).base_url(), base);
    }

    // Columns: the raw reply, the original paths expected in order, the exact debug file contents
    // (null means the file must not exist), and a substring the log must contain. An empty
    // log_line always matches.
    void reading_the_reply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("debug_file"); // null: not written
        QTest::addColumn<QString>("log_line");

        const QString obj = QString::fromUtf8(kPlanJson);
        const QString obj_b = QString::fromUtf8("{\"plan\": [{\"original_path\": \"/b.txt\"}]}");
        QTest::newRow("fenced json") << QStringLiteral("```json\n%1\n```").arg(obj) << QStringList{u"/a.txt"_s}
                                     << QString() << "Extracted from markdown fence";
        QTest::newRow("prose around fence")
            << QStringLiteral("  Here is the plan:\n```json\n%1\n```\nHope it helps.  ").arg(obj)
            << QStringList{u"/a.txt"_s} << QString() << "JSON parsed successfully. Plan key found, items: 1";
        // With no language tag and no newlines, the text between the backticks is still parsed as
        // the object.
        QTest::newRow("untagged fence") << QStringLiteral("```%1```").arg(obj) << QStringList{u"/a.txt"_s} << QString() << "";
        // The tag match is case-sensitive. "JSON" is not stripped, so decoding "JSON\n{...}"
        // fails, and that extracted text, not the full reply, is saved to the debug file.
        QTest::newRow("upper-case JSON tag")
            << QStringLiteral("```JSON\n%1\n```").arg(obj) << QStringList{}
            << QStringLiteral("JSON\n%1").arg(obj) << "JSON decode error: ";
        QTest::newRow("two fences, first wins")
            << QStringLiteral("```json\n%1\n```\nor\n```json\n%2\n```").arg(obj, obj_b) << QStringList{u"/a.txt"_s}
            << QString() << "";
        QTest::newRow("bare object") << obj << QStringList{u"/a.txt"_s} << QString() << "";
        // Without a closing fence nothing is extracted. The whole reply, opening backticks
        // included, fails to decode and is saved as written.
        QTest::newRow("unclosed fence") << QStringLiteral("```json\n%1").arg(obj) << QStringList{}
                                        << QStringLiteral("```json\n%1").arg(obj) << "Wrote raw response to debug_ai_response.txt";
        QTest::newRow("not json") << QStringLiteral("Sorry, I cannot \u00e9 help.") << QStringList{}
                                  << QStringLiteral("Sorry, I cannot \u00e9 help.") << "Raw AI response output:\nSorry";
        // Valid JSON that is not an object, or a plan member that is not an array, gives an error
        // log and an empty plan without any debug file.
        QTest::newRow("array") << QStringLiteral("[%1]").arg(obj) << QStringList{} << QString()
                               << "Error generating AI plan: ";
        QTest::newRow("no plan member") << QString::fromUtf8("{\"moves\": []}") << QStringList{} << QString()
                                        << "JSON parsed successfully. Plan key found, items: 0";
        QTest::newRow("plan is a string") << QString::fromUtf8("{\"plan\": \"none\"}") << QStringList{} << QString()
                                          << "Error generating AI plan: ";
        // All six elements are counted in the log, but only the one object becomes a plan item;
        // strings, numbers, null, arrays and booleans are dropped.
        QTest::newRow("non-object elements dropped")
            << QString::fromUtf8("{\"plan\": [\"x\", 3, null, [1], {\"original_path\": \"/c.txt\"}, true]}")
            << QStringList{u"/c.txt"_s} << QString() << "items: 6";
    }
    // Besides the paths and debug file, every parse must log a preview of the raw reply and its
    // length measured after trimming.
    void reading_the_reply()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, sources);
        QFETCH(QString, debug_file);
        QFETCH(QString, log_line);

        LogCapture log;
        const Plan plan = AIFolderOrganizer::parse_response(reply);
        QStringList got;
        for (const PlanItem &item : plan)
            got << item.original_path;
        QCOMPARE(got, sources);

        QFile debug(QStringLiteral("debug_ai_response.txt"));
        QCOMPARE(debug.exists(), !debug_file.isNull());
        if (!debug_file.isNull()) {
            QVERIFY(debug.open(QIODevice::ReadOnly));
            QCOMPARE(debug.readAll(), debug_file.toUtf8()); // UTF-8, no BOM, LF on this platform
        }
        QVERIFY2(log.contains(log_line), qPrintable(log.text()));
        QVERIFY(log.has(QtInfoMsg, QStringLiteral("Raw AI response (first 500 chars):\n")));
        // The length is of the trimmed reply. For "prose around fence" the two leading and two
        // trailing spaces are not counted.
        QVERIFY(log.has(QtInfoMsg, QStringLiteral("Total response length: %1 chars").arg(reply.trimmed().size())));
    }

    // A null destination and a numeric reason both read as empty strings instead of failing the
    // item. Unknown members such as confidence are kept in extra and written back by to_json.
    void plan_members_read_leniently()
    {
        const Plan plan = AIFolderOrganizer::parse_response(QString::fromUtf8(
            "{\"plan\": [{\"original_path\": \"/a\", \"proposed_destination\": null, \"reason\": 5, \"confidence\": 0.9}]}"));
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].original_path, QStringLiteral("/a"));
        QCOMPARE(plan[0].proposed_destination, QString());
        QCOMPARE(plan[0].reason, QString());
        QCOMPARE(plan[0].extra.value(QStringLiteral("confidence")).toDouble(), 0.9);
        QCOMPARE(plan[0].to_json().value(QStringLiteral("confidence")).toDouble(), 0.9);
    }

    // Each failed parse overwrites the debug file rather than appending to it, so only "second"
    // remains after the longer first reply.
    void debug_file_replaced_and_failure_logged()
    {
        AIFolderOrganizer::parse_response(QStringLiteral("first broken reply, quite long"));
        AIFolderOrganizer::parse_response(QStringLiteral("second"));
        QFile debug(QStringLiteral("debug_ai_response.txt"));
        QVERIFY(debug.open(QIODevice::ReadOnly));
        QCOMPARE(debug.readAll(), QByteArray("second"));
        debug.close();

        // A folder standing where the file must go: the write fails and is reported.
        QVERIFY(QFile::remove(QStringLiteral("debug_ai_response.txt")));
        // A directory with the file's name makes the write fail. The failure is logged as critical
        // and the plan is still empty.
        tree_->mkdir(QStringLiteral("debug_ai_response.txt"));
        LogCapture log;
        QVERIFY(AIFolderOrganizer::parse_response(QStringLiteral("broken")).isEmpty());
        QVERIFY(log.has(QtCriticalMsg, QStringLiteral("Error generating AI plan: could not write debug_ai_response.txt")));
    }

    // Each family: the address, the key header, the body members and where the text is read.
    void provider_requests_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("base_env");
        QTest::addColumn<QString>("base_suffix");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("reply");

        // Encodes the fenced plan as a compact object {"c":"..."}. mid(5, size - 6) skips the five
        // bytes {"c": and the closing }, leaving just the quoted, escaped string to splice into
        // each provider's reply.
        const QByteArray content = QJsonDocument(QJsonObject{{QStringLiteral("c"), QJsonValue(QStringLiteral("```json\n") + QString::fromUtf8(kPlanJson) + QStringLiteral("\n```"))}})
                                       .toJson(QJsonDocument::Compact);
        const QByteArray text = content.mid(5, content.size() - 6); // the JSON string literal
        // The suffix is appended to the server URL. OpenAI's "/v1" and xAI's "/v1/" both reach
        // /v1/chat/completions, so a trailing slash in the base does not double the separator.
        QTest::newRow("openai") << "openai" << QByteArray("OPENAI_BASE_URL") << "/v1" << QByteArray("/v1/chat/completions")
                                << "{\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\",\"content\":" + text
                                       + "},\"finish_reason\":\"stop\"}]}";
        QTest::newRow("xai") << "xai" << QByteArray("XAI_BASE_URL") << "/v1/" << QByteArray("/v1/chat/completions")
                             << "{\"choices\":[{\"message\":{\"content\":" + text + "}}]}";
        // Anthropic content blocks: the thinking block is ignored, and the two text blocks, split
        // in the middle of the JSON, are joined to rebuild the fenced plan.
        QTest::newRow("anthropic") << "anthropic" << QByteArray("ANTHROPIC_BASE_URL") << "" << QByteArray("/v1/messages")
                                   << QByteArray("{\"type\":\"message\",\"content\":[{\"type\":\"thinking\",\"thinking\":\"hmm\"},"
                                      "{\"type\":\"text\",\"text\":\"```json\\n{\\\"plan\\\": [{\\\"original_path\\\": \"},"
                                      "{\"type\":\"text\",\"text\":\"\\\"/a.txt\\\"}]}\\n```\"}],\"stop_reason\":\"end_turn\"}");
        // Gemini's target contains the model name, so this row uses a matching model instead of
        // "m-1".
        QTest::newRow("gemini") << "gemini" << QByteArray("GEMINI_BASE_URL") << "" << QByteArray("/v1beta/models/gemini-2.5-pro:generateContent")
                                << "{\"candidates\":[{\"content\":{\"role\":\"model\",\"parts\":[{\"text\":" + text
                                       + "}]},\"finishReason\":\"STOP\"}]}";
        QTest::newRow("ollama") << "ollama" << QByteArray("OLLAMA_HOST") << "" << QByteArray("/api/chat")
                                << "{\"model\":\"llama3.2\",\"message\":{\"role\":\"assistant\",\"content\":" + text
                                       + "},\"done\":true,\"done_reason\":\"stop\"}";
    }
    void provider_requests()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, base_env);
        QFETCH(QString, base_suffix);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, reply);

        HttpTestServer server;
        server.enqueue(HttpTestReply::json(200, reply));
        // base_env.constData() stays valid for ScopedEnv's lifetime because base_env lives until
        // the end of the test.
        ScopedEnv env(base_env.constData(), (server.base_url() + base_suffix).toUtf8());
        const QString key = QStringLiteral("sk-secret-123456");
        const QString model = provider == QLatin1String("gemini") ? QStringLiteral("gemini-2.5-pro") : QStringLiteral("m-1");
        // Ollama is built without a key; every other family receives one.
        const AIFolderOrganizer organizer(provider, provider == QLatin1String("ollama") ? QString() : key, model);
        const FileInfoList files{make_file(QStringLiteral("/a.txt"), QStringLiteral("document"), QStringLiteral(".txt"))};

        LogCapture log;
        const Plan plan = organizer.generate_plan(files, QStringLiteral("/base"));
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].original_path, QStringLiteral("/a.txt"));
        // The key must never reach the log or the request target; each family sends it only in a
        // header.
        QVERIFY(!log.contains(key));

        QCOMPARE(server.request_count(), 1);
        const HttpTestRequest req = server.last_request();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.target, target);
        QCOMPARE(req.header("content-type"), QByteArray("application/json"));
        QVERIFY(!req.target.contains(key.toUtf8()));

        const QString system = QStringLiteral("You are a helpful assistant that strictly outputs JSON.");
        const QString prompt = AIFolderOrganizer::build_prompt(files, QStringLiteral("/base"));
        const QJsonObject body = parse_object(req.body);
        const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
        const auto message = [&](int i, const char *role, const QString &content) {
            const QJsonObject m = messages.at(i).toObject();
            QCOMPARE(sorted_keys(m), (QStringList{u"content"_s, u"role"_s}));
            QCOMPARE(m.value(QStringLiteral("role")).toString(), QString::fromLatin1(role));
            QCOMPARE(m.value(QStringLiteral("content")).toString(), content);
        };

        // OpenAI-style families: a Bearer header and exactly model, temperature 0.2 and a system
        // then user message. Anthropic instead uses its own key and version headers, max_tokens
        // 4096, a top-level system member and one user message. Gemini sends one part holding the
        // system text, a blank line and the prompt.
        if (provider == QLatin1String("openai") || provider == QLatin1String("xai")) {
            QCOMPARE(req.header("authorization"), "Bearer " + key.toUtf8());
            QCOMPARE(sorted_keys(body), (QStringList{u"messages"_s, u"model"_s, u"temperature"_s}));
            QCOMPARE(body.value(QStringLiteral("model")).toString(), model);
            QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), 0.2);
            QCOMPARE(messages.size(), 2);
            message(0, "system", system);
            message(1, "user", prompt);
        } else if (provider == QLatin1String("anthropic")) {
            QVERIFY(!req.has_header("authorization"));
            QCOMPARE(req.header("x-api-key"), key.toUtf8());
            QCOMPARE(req.header("anthropic-version"), QByteArray("2023-06-01"));
            QCOMPARE(sorted_keys(body), (QStringList{u"max_tokens"_s, u"messages"_s, u"model"_s, u"system"_s, u"temperature"_s}));
            QCOMPARE(body.value(QStringLiteral("max_tokens")).toInt(), 4096);
            QCOMPARE(body.value(QStringLiteral("system")).toString(), system);
            QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), 0.2);
            QCOMPARE(messages.size(), 1);
            message(0, "user", prompt);
        } else if (provider == QLatin1String("gemini")) {
            QVERIFY(!req.has_header("authorization"));
            QCOMPARE(req.header("x-goog-api-key"), key.toUtf8());
            QCOMPARE(sorted_keys(body), QStringList{u"contents"_s});
            const QJsonArray contents = body.value(QStringLiteral("contents")).toArray();
            QCOMPARE(contents.size(), 1);
            const QJsonArray parts = contents.at(0).toObject().value(QStringLiteral("parts")).toArray();
            QCOMPARE(parts.size(), 1);
            QCOMPARE(parts.at(0).toObject().value(QStringLiteral("text")).toString(), system + QStringLiteral("\n\n") + prompt);
        } else {
            QVERIFY(!req.has_header("authorization"));
            QCOMPARE(sorted_keys(body), (QStringList{u"messages"_s, u"model"_s, u"options"_s, u"stream"_s}));
            // The default of true means a missing stream member also fails this check; only an
            // explicit false passes.
            QCOMPARE(body.value(QStringLiteral("stream")).toBool(true), false);
            message(0, "system", system);
            message(1, "user", prompt);
            // The context window holds the prompt (about 3 characters a token) and a full reply.
            const QJsonObject options = body.value(QStringLiteral("options")).toObject();
            QCOMPARE(sorted_keys(options), QStringList{u"num_ctx"_s});
            const qint64 num_ctx = options.value(QStringLiteral("num_ctx")).toInteger();
            // n & (n - 1) is zero only for powers of two. Together with the bounds, num_ctx is the
            // smallest power of two at or above characters / 3 + 4096. For example, a need of 5000
            // gives 8192.
            QCOMPARE(num_ctx & (num_ctx - 1), 0); // a power of two
            QVERIFY(num_ctx >= (system.size() + prompt.size()) / 3 + 4096);
            QVERIFY(num_ctx < 2 * ((system.size() + prompt.size()) / 3 + 4096));
        }
    }

    // 400 long image paths make a prompt of about 38,000 characters. 38,000 / 3 + 4096 is about
    // 16,763, and the next power of two is 32768.
    void ollama_context_grows_with_the_folder()
    {
        HttpTestServer server;
        // A default reply answers every request with an empty plan; only the request body matters
        // here.
        server.set_default_reply(HttpTestReply::json(200, "{\"message\":{\"content\":\"{\\\"plan\\\":[]}\"}}"));
        ScopedEnv env("OLLAMA_HOST", server.base_url().toUtf8());
        FileInfoList files;
        for (int i = 0; i < 400; ++i)
            files << make_file(QStringLiteral("/photos/holiday/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("image"), QStringLiteral(".jpg"));
        AIFolderOrganizer(QStringLiteral("ollama"), {}, QStringLiteral("llama3.2")).generate_plan(files, QStringLiteral("/photos"));
        const qint64 num_ctx = parse_object(server.last_request().body)
                                   .value(QStringLiteral("options")).toObject()
                                   .value(QStringLiteral("num_ctx")).toInteger();
        // About 38,000 prompt characters: far past the 2,048 tokens older servers default to.
        QCOMPARE(num_ctx, 32768);
    }

    // Each row needs an empty plan and a critical log line. Provider error text is taken from
    // error.message, from a plain error string, from a blocked prompt's reason, or from a null
    // content with a refusal. Non-JSON bodies, a closed connection and a silent server are
    // reported too.
    void provider_failures_give_empty_plan_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("base_env");
        QTest::addColumn<HttpTestReply>("reply");
        QTest::addColumn<QString>("log_line");

        // The provider echoes the key in its error body. The test also requires that the key never
        // reaches the log, so only the HTTP status appears in the checked line.
        QTest::newRow("openai bad key echoed") << "openai" << QByteArray("OPENAI_BASE_URL")
            << HttpTestReply::json(401, "{\"error\":{\"message\":\"Incorrect API key provided: sk-secret-123456.\",\"type\":\"invalid_request_error\"}}")
            << "Error generating AI plan: HTTP 401";
        // "claude" selects the Anthropic family, so ANTHROPIC_BASE_URL is the variable that
        // redirects it.
        QTest::newRow("anthropic error") << "claude" << QByteArray("ANTHROPIC_BASE_URL")
            << HttpTestReply::json(404, "{\"type\":\"error\",\"error\":{\"type\":\"not_found_error\",\"message\":\"model: m-1\"}}")
            << "model: m-1";
        QTest::newRow("gemini bad key is 400") << "gemini" << QByteArray("GEMINI_BASE_URL")
            << HttpTestReply::json(400, "{\"error\":{\"code\":400,\"message\":\"API key not valid.\",\"status\":\"INVALID_ARGUMENT\"}}")
            << "API key not valid.";
        QTest::newRow("ollama plain string") << "ollama" << QByteArray("OLLAMA_HOST")
            << HttpTestReply::json(404, "{\"error\":\"model 'm-1' not found\"}") << "model 'm-1' not found";
        QTest::newRow("gemini blocked prompt") << "gemini" << QByteArray("GEMINI_BASE_URL")
            << HttpTestReply::json(200, "{\"promptFeedback\":{\"blockReason\":\"SAFETY\"}}") << "holds no text (SAFETY)";
        QTest::newRow("openai refusal") << "openai" << QByteArray("OPENAI_BASE_URL")
            << HttpTestReply::json(200, "{\"choices\":[{\"message\":{\"content\":null,\"refusal\":\"no\"},\"finish_reason\":\"stop\"}]}")
            << "holds no text";
        QTest::newRow("reply not json") << "xai" << QByteArray("XAI_BASE_URL")
            << HttpTestReply::text(200, "<html>proxy</html>") << "not a JSON object";
        QTest::newRow("connection closed") << "openai" << QByteArray("OPENAI_BASE_URL")
            << HttpTestReply::hang_up() << "Error generating AI plan: request to";
        QTest::newRow("silent provider") << "anthropic" << QByteArray("ANTHROPIC_BASE_URL")
            << HttpTestReply::silent() << "Error generating AI plan: the provider sent nothing";
    }
    void provider_failures_give_empty_plan()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, base_env);
        QFETCH(HttpTestReply, reply);
        QFETCH(QString, log_line);

        HttpTestServer server;
        server.set_default_reply(reply); // Qt resends once when a fresh connection is closed
        ScopedEnv env(base_env.constData(), server.base_url().toUtf8());
        const QString key = QStringLiteral("sk-secret-123456");
        // A 300 ms timeout lets the silent-provider row fail quickly instead of waiting out a long
        // default.
        const AIFolderOrganizer organizer(provider, key, QStringLiteral("m-1"), 300ms);
        LogCapture log;
        const Plan plan = organizer.generate_plan(
            {make_file(QStringLiteral("/a.txt"), QStringLiteral("document"), QStringLiteral(".txt"))}, QStringLiteral("/"));
        QVERIFY(plan.isEmpty());
        QVERIFY2(log.has(QtCriticalMsg, log_line), qPrintable(log.text()));
        QVERIFY(!log.contains(key));
        // All these failures happen before any model text is read, so none of them writes the
        // debug reply file.
        QVERIFY(!QFile::exists(QStringLiteral("debug_ai_response.txt")));
    }

    // QTRY_COMPARE spins the event loop, so plan_ready, emitted on the worker thread, is delivered
    // to the spy. value<Plan>() needs Plan to be a registered metatype.
    void planner_thread_delivers_plan_queued()
    {
        HttpTestServer server;
        server.enqueue(HttpTestReply::json(200, "{\"message\":{\"content\":\"{\\\"plan\\\":[{\\\"original_path\\\":\\\"/a.txt\\\",\\\"proposed_destination\\\":\\\"/x/a.txt\\\"}]}\"}}"));
        ScopedEnv env("OLLAMA_HOST", server.base_url().toUtf8());
        AIPlannerThread thread(AIFolderOrganizer(QStringLiteral("ollama"), {}, QStringLiteral("llama3.2")),
                               {make_file(QStringLiteral("/a.txt"), QStringLiteral("document"), QStringLiteral(".txt"))},
                               QStringLiteral("/"));
        QSignalSpy ready(&thread, &AIPlannerThread::plan_ready);
        QSignalSpy failed(&thread, &AIPlannerThread::error_occurred);
        thread.start();
        QTRY_COMPARE(ready.size(), 1);
        QVERIFY(thread.wait(5000));
        QCOMPARE(failed.size(), 0);
        const Plan plan = ready.at(0).at(0).value<Plan>();
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].proposed_destination, QStringLiteral("/x/a.txt"));
    }

    // The server accepts the request and never answers. Destroying the thread must cancel the
    // request and join within 5 seconds without emitting plan_ready.
    void planner_thread_destroyed_mid_request_returns_quickly()
    {
        HttpTestServer server;
        server.set_default_reply(HttpTestReply::silent());
        ScopedEnv env("OLLAMA_HOST", server.base_url().toUtf8());
        auto thread = std::make_unique<AIPlannerThread>(
            AIFolderOrganizer(QStringLiteral("ollama"), {}, QStringLiteral("llama3.2")),
            FileInfoList{make_file(QStringLiteral("/a.txt"), QStringLiteral("document"), QStringLiteral(".txt"))},
            QStringLiteral("/"));
        QSignalSpy ready(thread.get(), &AIPlannerThread::plan_ready);
        thread->start();
        QTRY_COMPARE(server.request_count(), 1);
        QElapsedTimer clock;
        clock.start();
        // The timer starts after the request reaches the server, so the 5-second bound measures
        // only cancellation and join.
        thread.reset(); // cancels the request and waits
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(ready.size(), 0);
    }

    // AI_PROVIDER is matched as a case-insensitive substring, with google checked before openai.
    // An unknown or missing value falls back to ollama. Each family reads its own key and model
    // variables, and an empty model value is replaced by that family's default.
    void provider_settings_from_configuration_data()
    {
        QTest::addColumn<QByteArray>("env_file");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("api_key");
        QTest::addColumn<QString>("model");
        QTest::newRow("nothing set: ollama") << QByteArray() << QStringLiteral("ollama") << QString()
                                             << QStringLiteral("llama3.2");
        QTest::newRow("Claude, capital C") << QByteArray("AI_PROVIDER=Claude\nANTHROPIC_API_KEY=k1\n")
                                           << QStringLiteral("anthropic") << QStringLiteral("k1")
                                           << QStringLiteral("claude-sonnet-4-6");
        QTest::newRow("grok inside a word") << QByteArray("AI_PROVIDER=supergrokker\nXAI_MODEL=grok-4\n")
                                            << QStringLiteral("xai") << QString() << QStringLiteral("grok-4");
        QTest::newRow("google before openai") << QByteArray("AI_PROVIDER=google-openai\nGEMINI_API_KEY=g\n")
                                              << QStringLiteral("gemini") << QStringLiteral("g")
                                              << QStringLiteral("gemini-2.5-pro");
        QTest::newRow("unknown word: ollama") << QByteArray("AI_PROVIDER=mistral\nOLLAMA_MODEL=qwen\n")
                                              << QStringLiteral("ollama") << QString() << QStringLiteral("qwen");
        QTest::newRow("empty model falls back") << QByteArray("AI_PROVIDER=openai\nOPENAI_MODEL=\n")
                                                << QStringLiteral("openai") << QString() << QStringLiteral("gpt-4o");
    }
    void provider_settings_from_configuration()
    {
        QFETCH(QByteArray, env_file);
        QFETCH(QString, provider);
        QFETCH(QString, api_key);
        QFETCH(QString, model);
        // The expected results assume the .env file is the only source of AI_PROVIDER, so the test
        // is skipped when the real environment sets it.
        if (qEnvironmentVariableIsSet("AI_PROVIDER"))
            QSKIP("AI_PROVIDER is set in the environment");
        // The first row writes an empty .env, so every setting comes from the defaults.
        tree_->write(QStringLiteral(".env"), env_file);
        const ProviderSettings settings = read_provider_settings();
        QCOMPARE(settings.provider, provider);
        QCOMPARE(settings.api_key, api_key);
        QCOMPARE(settings.model, model);
        // Ollama is the only family that needs no key.
        QCOMPARE(settings.needs_key(), provider != QLatin1String("ollama"));
    }

private:
    std::unique_ptr<TempTree> tree_;
    std::unique_ptr<ScopedCwd> cwd_;
};

// A GUI-less main is enough, since these tests need only an event loop, networking and threads.
QTEST_GUILESS_MAIN(TestAiAgent)
#include "test_ai_agent.moc"
