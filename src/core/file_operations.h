#pragma once

#include <QString>

// Every change Corvane makes to the user's files goes through these four functions.
// None throws; failures are logged at error level and reported in the result.

// `path` joined with `name` (which may hold several levels), created with its parents.
// Empty text on failure.
QString create_folder(const QString &path, const QString &name);

// Moves `source` to `destination` (a file path, or an existing folder to move into).
// Never overwrites: a taken name becomes "{stem}_{n}{suffix}". Across volumes the file is
// copied, flushed, and only then is the source removed. True when the file was moved.
bool move_file(const QString &source, const QString &destination);

// Moves the entry to the system trash. False when nothing is there or on failure.
bool remove_to_trash(const QString &filepath);

// Deletes the file for good (never a folder). False when nothing is there or on failure.
bool permanent_delete(const QString &filepath);
