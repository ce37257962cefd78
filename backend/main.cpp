// corvane-planning-service: the planning service the desktop's service route talks to.
//
//   corvane-planning-service [serve] [--host H] [--port P] [--max-body BYTES] [--threads N]
//   corvane-planning-service token new [--keep]
//
// Settings may also come from the environment: CORVANE_SERVICE_HOST, CORVANE_SERVICE_PORT,
// CORVANE_SERVICE_MAX_BODY, CORVANE_SERVICE_DATA (data folder holding the token digests).
#include "service/planning_server.h"
#include "service/planning_service.h"
#include "service/service_settings.h"
#include "service/token_store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <type_traits>

namespace {

// Set only by the signal handler and polled by the timer in main; the actual shutdown work runs
// later on the event loop, not in signal context.
std::atomic_bool g_stop_requested{false};

// Installed for SIGINT and SIGTERM only after the server has started; it just raises the flag,
// leaving server.stop() and app.quit() to the timer in main.
extern "C" void request_stop(int)
{
    g_stop_requested = true;
}

// Prints the message to standard error and gives exit code 2, which main returns for usage and
// setup errors; a failed bind returns 1 instead.
int fail(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 2;
}

// Returns 0 when the store made a token and 2 when create_token yields nothing; with keep_existing
// false the printed text tells the user earlier tokens stop working.
int make_token(const TokenStore &store, bool keep_existing)
{
    const auto token = store.create_token(keep_existing);
    if (!token)
        return fail(QStringLiteral("No token was made: the token file %1 cannot be written.")
                        .arg(QDir::toNativeSeparators(store.file_path())));
    // The token goes to standard output only, once; the log never sees it.
    std::cout << "New planning-service access token (shown only this once):\n\n  " << *token
              << "\n\nPut it into the .env file in the folder you start Corvane from:\n\n"
              << "  CORVANE_TOKEN=" << *token << "\n\n"
              << (keep_existing ? "Earlier tokens stay valid.\n"
                                : "Earlier tokens no longer work.\n")
              << std::flush;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The application object has to exist before the parser processes it and before exec() runs
    // the stop timer.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-planning-service"));
    qSetMessagePattern(QStringLiteral(
        "%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-debug}DEBUG%{endif}%{if-info}INFO%{endif}"
        "%{if-warning}WARNING%{endif}%{if-critical}ERROR%{endif}%{if-fatal}FATAL%{endif} "
        "%{category}: %{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Corvane planning service: answers POST /ai/organize with a plan for a folder.\n"
        "Commands: serve (default), token new."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("serve, or token new"));
    const QCommandLineOption host_option(QStringLiteral("host"),
                                         QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                         QStringLiteral("address"));
    const QCommandLineOption port_option(QStringLiteral("port"),
                                         QStringLiteral("Port to listen on (default 8000)."),
                                         QStringLiteral("port"));
    const QCommandLineOption max_body_option(
        QStringLiteral("max-body"), QStringLiteral("Largest request body in bytes."),
        QStringLiteral("bytes"));
    const QCommandLineOption threads_option(
        QStringLiteral("threads"), QStringLiteral("Connections served at once (default 16)."),
        QStringLiteral("count"));
    const QCommandLineOption data_option(
        QStringLiteral("data-dir"), QStringLiteral("Folder holding the token digests."),
        QStringLiteral("folder"));
    const QCommandLineOption keep_option(
        QStringLiteral("keep"), QStringLiteral("token new: keep the earlier tokens valid."));
    parser.addOptions({host_option, port_option, max_body_option, threads_option, data_option,
                       keep_option});
    parser.process(app);

    // The folder is passed on through the environment so that TokenStore::default_path and the
    // settings reader see it; it has to be set before the store is built on the next line. A
    // relative folder is made absolute against the current directory.
    if (parser.isSet(data_option))
        qputenv("CORVANE_SERVICE_DATA", QDir(parser.value(data_option)).absolutePath().toUtf8());
    const TokenStore tokens(TokenStore::default_path());

    const QStringList command = parser.positionalArguments();
    // Commands are compared word for word: exactly "token new", nothing, or exactly "serve".
    // Anything else, such as "token" alone or "serve now", ends with the error below.
    if (command == QStringList{QStringLiteral("token"), QStringLiteral("new")})
        return make_token(tokens, parser.isSet(keep_option));
    if (!command.isEmpty() && command != QStringList{QStringLiteral("serve")})
        return fail(QStringLiteral("Unknown command \"%1\". Use serve or token new.")
                        .arg(command.join(u' ')));

    PlanningServer::Settings settings;
    // Environment settings are read first and command-line options then override them, so --port
    // 9000 wins over CORVANE_SERVICE_PORT.
    if (QString problem; !read_settings_from_environment(settings, problem))
        return fail(problem);
    if (parser.isSet(host_option))
        settings.host = parser.value(host_option).toStdString();
    // Parses an option as a whole number and stores it, converted to the target's own type, only
    // when it lies in [low, high]. For example "--threads 300" is out of range and "--port 8o"
    // does not parse; both return false and leave the setting unchanged.
    const auto number = [&](const QCommandLineOption &option, auto &target, long long low,
                            long long high) {
        bool ok = false;
        const long long value = parser.value(option).toLongLong(&ok);
        if (!ok || value < low || value > high)
            return false;
        target = std::remove_reference_t<decltype(target)>(value);
        return true;
    };
    if (parser.isSet(port_option) && !number(port_option, settings.port, 1, 65535))
        return fail(QStringLiteral("--port needs a number from 1 to 65535."));
    if (parser.isSet(max_body_option)
        && !number(max_body_option, settings.max_body_bytes, 1024, 1LL << 34))
        return fail(QStringLiteral("--max-body needs a number of bytes from 1024 on."));
    if (parser.isSet(threads_option) && !number(threads_option, settings.threads, 2, 256))
        return fail(QStringLiteral("--threads needs a number from 2 to 256."));

    // One service object is shared with all of the server's worker threads, and the forwarder is
    // installed into it before the server starts taking requests.
    auto service = std::make_shared<PlanningService>(tokens);
    if (const auto problem = install_model_forwarder(*service); !problem.isEmpty())
        return fail(problem);
    // With no token the service still starts, but every request to it is answered with 401.
    if (tokens.token_count() == 0) {
        std::fprintf(stderr,
                     "No access token exists yet, so every request will be refused.\n"
                     "Make one with: corvane-planning-service token new (or backend/run.sh "
                     "--new-token)\n");
    }

    PlanningServer server(service, settings);
    // start() binds and runs the accept loop on its own thread; a negative result means binding
    // failed and has already been logged.
    if (server.start() < 0)
        return 1;

    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    // The timer checks the stop flag every 200 ms on the main thread, so shutdown follows a signal
    // within about that long: stop() ends the accept loop, quit() makes exec() return, and the
    // server's destructor joins its thread when main returns.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (g_stop_requested) {
            server.stop();
            app.quit();
        }
    });
    watch.start(200);
    const int code = app.exec();
    std::fprintf(stderr, "Planning service stopped.\n");
    return code;
}
