#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

// The planning service's access tokens. Only the SHA-256 of each token is kept, one
// lower-case hex digest per line in a file readable by its owner alone; the token itself
// exists only in the reply of `create_token` (printed once to whoever asked for it).
//
// The file is read afresh on every check, so a token made while the service runs takes
// effect at once. A missing or unreadable file means no valid token: every request fails.
class TokenStore {
public:
    explicit TokenStore(QString file_path);

    // `tokens.sha256` in the service's data folder: CORVANE_SERVICE_DATA when set, else
    // the per-user application data folder of the service.
    static QString default_path();

    const QString &file_path() const { return file_path_; }

    // Makes a new random token (32 bytes from the OpenSSL generator, base64url), stores
    // its digest and returns it. Replaces every earlier token unless `keep_existing`.
    // Returns nothing (and logs) when randomness or the file fails.
    std::optional<std::string> create_token(bool keep_existing = false) const;

    // True when `token` is one of the stored tokens. The presented token is hashed and the
    // digests are compared in constant time.
    bool verify(std::string_view token) const;

    // Number of stored digests (0 when the file is missing).
    int token_count() const;

private:
    QString file_path_;
};
