#pragma once

#include <QString>
#include <QStringList>

// The application's configuration: `.env` in the working directory plus the process
// environment. Nothing is cached: every read looks at the environment, then reads the
// file afresh, so a saved change takes effect at its next use.
class ConfigStore {
public:
    // Name of the file, resolved against the working directory.
    static constexpr const char *CONFIG_FILE = ".env";

    // The value of `key`: the process environment wins (even an empty value), then the
    // file's line for the key, then `default_value`.
    static QString read(const QString &key, const QString &default_value = QString());

    // Sets `key` to `value` in the file, creating the file if needed. The key's line is
    // replaced in place (or appended); every other line stays byte for byte. The file is
    // replaced atomically, so a failed write never truncates it. Returns false (and logs)
    // when the file cannot be written.
    static bool write(const QString &key, const QString &value);

    // EXCLUSIONS split on commas, items trimmed, empty items dropped.
    static QStringList exclusions();

    // Parsing helpers, exposed for tests and for callers that hold a value already.
    static QStringList split_exclusions(const QString &value);
    static bool is_true(const QString &value); // lower-case equals "true"
};
