/*
 * Keeps access tokens as SHA-256 digests only, one hex line per token, and checks presented tokens
 * against them. create_token draws 32 random bytes, encodes them as unpadded base64url and can
 * merge the new digest with those already stored. It then rewrites the file in one step with
 * owner-only permissions. verify and token_count re-read the file through read_digests on every
 * call, so nothing is cached and a rewritten file counts at once.
 */
#include "service/token_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

Q_LOGGING_CATEGORY(lcTokens, "backend.tokens")

namespace {

// Length of a SHA-256 digest in bytes; its stored hex form is 64 characters.
constexpr int DIGEST_SIZE = 32;

// Returns an empty array when OpenSSL fails or reports another length; callers detect this by the
// size.
QByteArray sha256(std::string_view data)
{
    QByteArray digest(DIGEST_SIZE, '\0');
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char *>(digest.data()),
                   &length, EVP_sha256(), nullptr)
            != 1
        || length != DIGEST_SIZE)
        return {};
    return digest;
}

// The stored digests, raw; lines that are not 64 hex digits are ignored.
QList<QByteArray> read_digests(const QString &path)
{
    QList<QByteArray> digests;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return digests;
    // Lines are trimmed, so CRLF endings and surrounding spaces are tolerated. Comparing the
    // re-encoded bytes with the lower-cased line accepts upper-case hex but rejects any line that
    // does not decode back to itself.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray hex = line.trimmed();
        if (hex.size() != 2 * DIGEST_SIZE)
            continue;
        const QByteArray raw = QByteArray::fromHex(hex);
        if (raw.size() == DIGEST_SIZE && raw.toHex() == hex.toLower())
            digests.append(raw);
    }
    return digests;
}

} // namespace

TokenStore::TokenStore(QString file_path) : file_path_(std::move(file_path)) {}

QString TokenStore::default_path()
{
    // An empty CORVANE_SERVICE_DATA counts as unset.
    QString dir = qEnvironmentVariable("CORVANE_SERVICE_DATA");
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/corvane-planning-service");
    }
    return QDir(dir).filePath(QStringLiteral("tokens.sha256"));
}

std::optional<std::string> TokenStore::create_token(bool keep_existing) const
{
    // 32 bytes encode to 43 base64url characters once the trailing '=' is dropped.
    unsigned char random[32];
    if (RAND_bytes(random, sizeof random) != 1) {
        qCCritical(lcTokens) << "The random generator failed; no token was made.";
        return std::nullopt;
    }
    const QByteArray token =
        QByteArray(reinterpret_cast<const char *>(random), sizeof random)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Wipes the raw bytes after encoding; the encoded token remains in `token` until it is
    // returned.
    OPENSSL_cleanse(random, sizeof random);

    // Without keep_existing the old digests are dropped, so the rewrite below revokes every
    // earlier token.
    QList<QByteArray> digests = keep_existing ? read_digests(file_path_) : QList<QByteArray>();
    digests.append(sha256(std::string_view(token.constData(), size_t(token.size()))));

    const QFileInfo info(file_path_);
    // Only a folder created here is restricted to its owner; an existing folder keeps its
    // permissions.
    if (!info.absoluteDir().exists()) {
        if (!QDir().mkpath(info.absolutePath())) {
            qCCritical(lcTokens).noquote() << "Cannot create the folder" << info.absolutePath();
            return std::nullopt;
        }
        QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner
                                                       | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner);
    }
    QSaveFile file(file_path_);
    // QSaveFile writes a new file and renames it over the old one; the permissions are set
    // on the new file before anything is written into it.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCCritical(lcTokens).noquote()
            << "Cannot write the token file" << file_path_ << ":" << file.errorString();
        return std::nullopt;
    }
    // Errors from the individual writes surface through commit below.
    for (const QByteArray &digest : digests)
        file.write(digest.toHex() + '\n');
    // commit renames the temporary file over the old one. On failure the old file stays as it was,
    // together with its tokens.
    if (!file.commit()) {
        qCCritical(lcTokens).noquote()
            << "Cannot write the token file" << file_path_ << ":" << file.errorString();
        return std::nullopt;
    }
    // Logs only the path and the count, never the token.
    qCInfo(lcTokens).noquote() << "A new access token was stored in" << file_path_
                               << QStringLiteral("(%1 valid).").arg(digests.size());
    return token.toStdString();
}

bool TokenStore::verify(std::string_view token) const
{
    // An empty token is refused before any hashing.
    if (token.empty())
        return false;
    const QByteArray presented = sha256(token);
    // A failed hash comes back empty and counts as no match.
    if (presented.size() != DIGEST_SIZE)
        return false;
    bool match = false;
    // Every stored digest is compared, so the time taken does not tell which one matched.
    for (const QByteArray &digest : read_digests(file_path_))
        match |= CRYPTO_memcmp(presented.constData(), digest.constData(), DIGEST_SIZE) == 0;
    return match;
}

// Counts only well-formed lines; a missing or unreadable file gives 0.
int TokenStore::token_count() const
{
    return int(read_digests(file_path_).size());
}
