/*
 * Puts cpp-httplib in front of PlanningService. The constructor sets the worker pool, body cap and
 * timeouts and installs the routes; bind() takes the socket, then serve() runs the accept loop on
 * the calling thread or start() runs it on thread_, and stop() ends it. POST /ai/organize reads
 * its body itself under the cap and hands the Authorization header and body to the service, whose
 * status and JSON text become the reply. Replies made by the library and handler exceptions are
 * given the same {"detail": ...} body.
 */
#include "service/planning_server.h"

#include <httplib.h>

#include <QLoggingCategory>
#include <QString>

#include <chrono>

Q_LOGGING_CATEGORY(lcServer, "backend.server")

namespace {

constexpr const char *JSON_TYPE = "application/json";

// Texts for the statuses the library or this file produce; any other status gets a bare "HTTP
// <n>", for example "HTTP 503".
std::string default_detail(int status, std::size_t max_body_bytes)
{
    switch (status) {
    case 400: return "Bad request.";
    case 404: return "Not found. The planning service answers POST /ai/organize.";
    case 405: return "Method not allowed.";
    case 413:
        return "The request body is larger than the service accepts ("
            + std::to_string(max_body_bytes) + " bytes). Organize a smaller folder.";
    case 414: return "The request address is too long.";
    case 500: return "The planning service failed to handle the request.";
    default: return "HTTP " + std::to_string(status);
    }
}

} // namespace

PlanningServer::PlanningServer(std::shared_ptr<const PlanningService> service, Settings settings)
    : service_(std::move(service)), settings_(std::move(settings)),
      server_(std::make_unique<httplib::Server>())
{
    // At least two workers whatever the settings say, e.g. threads 0 gives a pool of 2.
    const int threads = std::max(2, settings_.threads);
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    // This limit covers bodies the library reads itself; the POST handler applies the same cap to
    // what it gathers.
    server_->set_payload_max_length(settings_.max_body_bytes);
    // Headers and body leave in separate writes; without this each answer waits for the
    // client's delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    server_->set_read_timeout(settings_.read_timeout_seconds, 0);
    server_->set_write_timeout(settings_.write_timeout_seconds, 0);
    install_routes();
}

PlanningServer::~PlanningServer()
{
    stop();
    if (thread_.joinable())
        thread_.join();
}

void PlanningServer::install_routes()
{
    // The cap is copied into each handler so they carry their own value rather than reading
    // settings_.
    const std::size_t cap = settings_.max_body_bytes;

    server_->Post("/ai/organize", [this, cap](const httplib::Request &req, httplib::Response &res,
                                              const httplib::ContentReader &content_reader) {
        // The body is gathered here rather than by the library so the cap holds for every
        // transfer form, chunked and compressed ones included.
        std::string body;
        bool too_large = false;
        // Returning false from the chunk callback aborts the read. With cap 1024 and 1000 bytes
        // held, a 100-byte chunk gives 1100 > 1024, so reading stops with too_large set and no
        // more than 1000 bytes are ever stored.
        const bool complete = content_reader([&](const char *data, std::size_t length) {
            if (body.size() + length > cap) {
                too_large = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        // The status may already be 413 when the library refused the body against its own payload
        // limit; both cases answer alike and close the connection so the unread rest of the body
        // is not taken as a next request.
        if (too_large || res.status == 413) {
            res.status = 413;
            res.set_header("Connection", "close");
            res.set_content(PlanningService::detail_body(default_detail(413, cap)), JSON_TYPE);
            return;
        }
        // Any other aborted read, such as a transfer that breaks off, is answered with 400.
        if (!complete) {
            res.status = 400;
            res.set_header("Connection", "close");
            res.set_content(PlanningService::detail_body("The request body could not be read."),
                            JSON_TYPE);
            return;
        }
        // A request without an Authorization header reaches the service as an empty string, which
        // it answers with 401.
        const ServiceReply reply = service_->organize(req.get_header_value("Authorization"), body);
        res.status = reply.status;
        // The challenge header tells the client which authentication scheme the 401 expects.
        if (reply.status == 401)
            res.set_header("WWW-Authenticate", "Bearer");
        res.set_content(reply.body, JSON_TYPE);
    });

    // A client that announces its body (Expect: 100-continue) learns of the cap before
    // sending it.
    server_->set_expect_100_continue_handler([cap](const httplib::Request &req,
                                                   httplib::Response &res) {
        // Only a declared Content-Length is checked here; a body without one, such as a chunked
        // one, is caught by the POST handler while it reads.
        if (req.has_header("Content-Length")
            && req.get_header_value<std::uint64_t>("Content-Length") > cap) {
            res.status = 413;
            res.set_header("Connection", "close");
            return 413;
        }
        return 100;
    });

    server_->Get("/health", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"status": "ok"})", JSON_TYPE);
    });

    // Replies the library makes itself (unknown address, unreadable request, ...) get the
    // same {"detail": ...} body as ours.
    server_->set_error_handler([cap](const httplib::Request &, httplib::Response &res) {
        // A body already set, such as the handler's own 413 or 400, is kept; only empty
        // library-made replies get the detail text.
        if (res.body.empty())
            res.set_content(PlanningService::detail_body(default_detail(res.status, cap)),
                            JSON_TYPE);
    });

    server_->set_exception_handler(
        [cap](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            // Only the fact of the failure is logged, not the exception itself, and the client
            // gets a generic 500.
            qCCritical(lcServer) << "A request handler failed.";
            res.status = 500;
            res.set_content(PlanningService::detail_body(default_detail(500, cap)), JSON_TYPE);
        });

    // One line per request; headers (and with them the token) and bodies are never logged.
    server_->set_logger([](const httplib::Request &req, const httplib::Response &res) {
        qCInfo(lcServer).noquote() << QStringLiteral("%1 %2 %3 -> %4")
                                          .arg(QString::fromStdString(req.remote_addr),
                                               QString::fromStdString(req.method),
                                               QString::fromStdString(req.path))
                                          .arg(res.status);
    });
}

int PlanningServer::bind()
{
    // Port 0 lets the library pick any free port and reports its number; otherwise port_ is the
    // requested port, or -1 when binding failed.
    if (settings_.port == 0) {
        port_ = server_->bind_to_any_port(settings_.host);
    } else {
        port_ = server_->bind_to_port(settings_.host, settings_.port) ? settings_.port : -1;
    }
    // A result of zero or below is normalised to -1 so that port() and serve() see one failure
    // value.
    if (port_ <= 0) {
        port_ = -1;
        qCCritical(lcServer).noquote()
            << QStringLiteral("Cannot listen on %1:%2 (address in use or not available).")
                   .arg(QString::fromStdString(settings_.host))
                   .arg(settings_.port);
        return -1;
    }
    const QString host = QString::fromStdString(settings_.host);
    if (host != u"127.0.0.1" && host != u"::1" && host != u"localhost") {
        qCWarning(lcServer).noquote()
            << QStringLiteral("Listening on %1 over plain HTTP: access tokens and file lists "
                              "cross the network unencrypted. Put a TLS proxy in front of "
                              "the service, or keep it on 127.0.0.1.")
                   .arg(host);
    }
    qCInfo(lcServer).noquote() << QStringLiteral("Planning service listening on http://%1:%2")
                                      .arg(QString::fromStdString(settings_.host))
                                      .arg(port_);
    return port_;
}

bool PlanningServer::serve()
{
    // Returns false at once when bind() has not succeeded.
    return port_ > 0 && server_->listen_after_bind();
}

int PlanningServer::start()
{
    if (bind() < 0)
        return -1;
    // The thread's own result is discarded; start() reports only how binding went.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Wait until the accept loop runs, so that a stop() right after start() takes effect.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // After at most about five seconds of waiting, the port is returned whether or not the loop
    // has reported running.
    return port_;
}

void PlanningServer::stop()
{
    // Also called by the destructor before it joins thread_.
    server_->stop();
}
