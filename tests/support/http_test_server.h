#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>
#include <utility>

// One request as the test server received it.
struct HttpTestRequest {
    QByteArray method;                          // "POST"
    QByteArray target;                          // path and query as sent, "/v1/chat/completions"
    QList<std::pair<QByteArray, QByteArray>> headers; // names lower-cased, in order
    QByteArray body;

    // The value of header `name` (any case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool has_header(const QByteArray &name) const;
};

// What the server does with one request.
struct HttpTestReply {
    enum class Kind { Respond, Silent, HangUp };
    Kind kind = Kind::Respond;
    int status = 200;
    QByteArray body;
    QByteArray content_type = QByteArrayLiteral("application/json");

    static HttpTestReply json(int status, const QByteArray &body);
    static HttpTestReply text(int status, const QByteArray &body);
    // Reads the request, then never answers (the connection stays open).
    static HttpTestReply silent();
    // Reads the request, then closes the connection without a reply.
    static HttpTestReply hang_up();
};

Q_DECLARE_METATYPE(HttpTestReply) // usable as a QTest data column

class HttpTestServerWorker;

// A small HTTP/1.1 server on 127.0.0.1 with a port chosen by the system, for tests that talk
// to the planning service or a model provider. It runs on its own thread, so a test may call
// a blocking client on its own thread. Replies are served from a queue in order; once the
// queue is empty every request gets the default reply (404 unless set). All methods are
// thread-safe.
class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    bool is_listening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString base_url() const; // "http://127.0.0.1:{port}"

    void enqueue(const HttpTestReply &reply);
    void set_default_reply(const HttpTestReply &reply);

    QList<HttpTestRequest> requests() const;
    int request_count() const;
    HttpTestRequest last_request() const; // default-constructed when none arrived

    // Takes the reply for the next request and records the request (used by the worker).
    HttpTestReply take_reply(const HttpTestRequest &request);

private:
    mutable QMutex mutex_;
    QList<HttpTestReply> queue_;
    HttpTestReply default_reply_ = HttpTestReply::json(404, QByteArrayLiteral("{\"detail\":\"Not Found\"}"));
    QList<HttpTestRequest> requests_;
    QThread thread_;
    HttpTestServerWorker *worker_ = nullptr;
    quint16 port_ = 0;
};
