/*
 * Runs a scripted HTTP/1.1 server for tests. A worker object on the server's own thread accepts
 * loopback connections and buffers each socket's bytes until a whole header block and its
 * Content-Length body have arrived. It then asks the owning server for a reply. The server records
 * every parsed request and hands out queued replies in order, falling back to the default reply,
 * all under one mutex so test-thread readers see a consistent list. The constructor must start the
 * thread, move the worker onto it and block until listen reports the port, and the destructor
 * deletes the worker on that thread before stopping it. Each connection serves at most one request
 * and is then closed, left silent or aborted.
 */
#include "support/http_test_server.h"

#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

// Lives on the server thread: accepts connections, parses requests, writes replies.
class HttpTestServerWorker : public QObject {
public:
    // owner_ is used only to fetch replies; the server's destructor deletes the worker before
    // anything else, so the pointer never outlives its target.
    explicit HttpTestServerWorker(HttpTestServer *owner) : owner_(owner) {}

    // Runs on the worker's thread (invoked from the constructor), so the QTcpServer and every
    // accepted socket belong to that thread. Port 0 lets the system pick a free port; a failed
    // listen returns 0, which is what is_listening tests.
    quint16 listen()
    {
        // Parented to the worker, so it is destroyed when the worker is deleted.
        server_ = new QTcpServer(this);
        if (!server_->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // drains them all.
            while (QTcpSocket *socket = server_->nextPendingConnection()) {
                // Reparenting to the worker makes any socket still open when the worker is deleted
                // go with it.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_data(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return server_->serverPort();
    }

private:
    // A request may arrive over several readyRead signals, so bytes accumulate per socket. The
    // method returns to wait for more whenever the headers or the body are still incomplete, and
    // re-parses the headers on the next call.
    void on_data(QTcpSocket *socket)
    {
        // operator[] creates an empty buffer on the first data from a socket.
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        for (;;) {
            // The blank line ends the headers: for "GET /a HTTP/1.1\r\nHost: x\r\n\r\n" header_end
            // is 24.
            const qsizetype header_end = buffer.indexOf("\r\n\r\n");
            if (header_end < 0)
                return;
            HttpTestRequest request;
            // Splitting on '\n' leaves a trailing '\r' on each line, which trimmed() removes
            // below.
            const QList<QByteArray> lines = buffer.left(header_end).split('\n');
            // "POST /v1/x HTTP/1.1" gives method "POST" and target "/v1/x"; value() yields an
            // empty array for a missing part.
            const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
            request.method = request_line.value(0);
            request.target = request_line.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                // Skips lines with no colon or an empty name before it, such as ":x".
                if (colon <= 0)
                    continue;
                // Lower-casing here is what lets header() and has_header() match names in any
                // case.
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                // A later Content-Length overrides an earlier one; a non-numeric value gives 0,
                // and with no such header the body is taken as empty.
                if (name == "content-length")
                    length = value.toLongLong();
            }
            // Skips the four marker bytes: with header_end 24 and length 5, the buffer must hold
            // 33 bytes before the request is complete.
            const qsizetype body_start = header_end + 4;
            if (buffer.size() < body_start + length)
                return; // wait for the rest of the body
            request.body = buffer.mid(body_start, length);
            // Drops exactly the consumed request from the buffer.
            buffer.remove(0, body_start + length);

            // Records the request and picks its reply under the server's mutex, from this worker
            // thread.
            const HttpTestReply reply = owner_->take_reply(request);
            switch (reply.kind) {
            case HttpTestReply::Kind::Silent:
                // The buffer is dropped first so no stale bytes stay keyed by this socket.
                buffers_.remove(socket);
                // disconnect(this) removes only connections whose receiver is the worker, which
                // includes the readyRead lambda; the disconnected-to-deleteLater connection has
                // the socket as receiver and stays.
                socket->disconnect(this); // ignore anything further; keep the connection open
                return;
            case HttpTestReply::Kind::HangUp:
                buffers_.remove(socket);
                socket->disconnect(this);
                // abort drops the connection at once without sending anything; deleteLater is used
                // because this runs inside the socket's own signal.
                socket->abort();
                socket->deleteLater();
                return;
            case HttpTestReply::Kind::Respond:
                break;
            }
            // The reason phrase is always "Scripted"; only the status number varies.
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
            out += "Content-Type: " + reply.content_type + "\r\n";
            // The length is the body's byte count, so the client reads exactly reply.body.
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            out += "Connection: close\r\n\r\n";
            out += reply.body;
            socket->write(out);
            buffers_.remove(socket);
            socket->disconnect(this);
            // Unlike abort, this waits until the written reply has been sent; the later
            // disconnected signal then deletes the socket.
            socket->disconnectFromHost(); // flushes, then closes
            return;
        }
    }

    HttpTestServer *owner_;
    QTcpServer *server_ = nullptr;
    QHash<QTcpSocket *, QByteArray> buffers_;
};

// Linear search in arrival order, so with a repeated header the first value wins. A missing header
// and an empty value both give an empty array; has_header tells them apart.
QByteArray HttpTestRequest::header(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &[n, v] : headers) {
        if (n == lower)
            return v;
    }
    return {};
}

bool HttpTestRequest::has_header(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &h : headers) {
        if (h.first == lower)
            return true;
    }
    return false;
}

// Kind stays Respond and content_type keeps the struct's JSON default.
HttpTestReply HttpTestReply::json(int status, const QByteArray &body)
{
    HttpTestReply r;
    r.status = status;
    r.body = body;
    return r;
}

// Reuses json for status and body, then replaces only the content type.
HttpTestReply HttpTestReply::text(int status, const QByteArray &body)
{
    HttpTestReply r = json(status, body);
    r.content_type = QByteArrayLiteral("text/plain; charset=utf-8");
    return r;
}

// Status and body are left at their defaults since the worker never sends them for Silent.
HttpTestReply HttpTestReply::silent()
{
    HttpTestReply r;
    r.kind = Kind::Silent;
    return r;
}

HttpTestReply HttpTestReply::hang_up()
{
    HttpTestReply r;
    r.kind = Kind::HangUp;
    return r;
}

// The worker is created without a QObject parent, which moveToThread requires.
// BlockingQueuedConnection runs listen on the server thread and waits for it, storing its return
// value in port_ before the constructor returns, so later reads of port_ need no lock.
HttpTestServer::HttpTestServer()
{
    thread_.setObjectName(QStringLiteral("HttpTestServer"));
    thread_.start();
    worker_ = new HttpTestServerWorker(this);
    worker_->moveToThread(&thread_);
    QMetaObject::invokeMethod(worker_, [this] { return worker_->listen(); },
                              Qt::BlockingQueuedConnection, &port_);
}

HttpTestServer::~HttpTestServer()
{
    // The worker, its QTcpServer and its sockets belong to the server thread, so they are deleted
    // there; blocking makes the deletion finish before the thread is asked to quit.
    QMetaObject::invokeMethod(worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    // Waiting for the thread to finish keeps the QThread member from being destroyed while it
    // still runs.
    thread_.wait();
}

QString HttpTestServer::base_url() const
{
    // When listening failed, port_ is 0 and the URL ends in ":0".
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void HttpTestServer::enqueue(const HttpTestReply &reply)
{
    // Called from the test thread while the worker may be taking replies, hence the lock.
    QMutexLocker lock(&mutex_);
    queue_.append(reply);
}

// Used for every request that arrives once the queue is empty.
void HttpTestServer::set_default_reply(const HttpTestReply &reply)
{
    QMutexLocker lock(&mutex_);
    default_reply_ = reply;
}

QList<HttpTestRequest> HttpTestServer::requests() const
{
    QMutexLocker lock(&mutex_);
    // Returns a copy, so the caller can iterate while new requests keep arriving.
    return requests_;
}

int HttpTestServer::request_count() const
{
    QMutexLocker lock(&mutex_);
    return int(requests_.size());
}

HttpTestRequest HttpTestServer::last_request() const
{
    QMutexLocker lock(&mutex_);
    // An empty list gives a default-constructed request with empty fields.
    return requests_.isEmpty() ? HttpTestRequest() : requests_.last();
}

// Recording and choosing happen under one lock, so request_count always equals the number of
// replies handed out. With queue [A, B], the first request gets A, the second B and the third the
// default reply.
HttpTestReply HttpTestServer::take_reply(const HttpTestRequest &request)
{
    QMutexLocker lock(&mutex_);
    requests_.append(request);
    return queue_.isEmpty() ? default_reply_ : queue_.takeFirst();
}
