/*
 * Walks one folder with the core scanner and prints the file records as a JSON array on stdout,
 * with status lines on stderr. Arguments are parsed by hand, and exclusion fragments are trimmed
 * and filtered. The scanner thread then runs to its end while this thread blocks in wait(). Its
 * signals are handled directly on the scanner's thread and only write locals that are read after
 * wait() returns. Bad arguments give exit code 2; a scan error or a failed write gives 1.
 */
#include "commands.h"
#include "record_json.h"

#include "core/scanner.h"

#include <QFileInfo>

#include <cstdio>

namespace {

int bad_arguments(const QString &message)
{
    std::fprintf(stderr, "corvane-cli scan: %s\nusage: corvane-cli scan DIR [--exclude FRAGMENT]...\n",
                 qPrintable(message));
    return 2;
}

void print_line(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

// corvane-cli scan DIR [--exclude FRAGMENT]...: the records of every file below DIR as one
// JSON array on stdout, in walk order; progress and status on stderr.
int cmd_scan(const QStringList &args)
{
    QString directory;
    QStringList exclusions;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--exclude")) {
            if (i + 1 >= args.size())
                return bad_arguments(QStringLiteral("--exclude needs a fragment"));
            exclusions.append(args.at(++i));
        } else if (arg.startsWith(QLatin1String("--exclude="))) {
            // 10 is the length of "--exclude=", so "--exclude=tmp" adds "tmp".
            exclusions.append(arg.mid(10));
        } else if (arg.startsWith(QLatin1String("--")) && arg.size() > 2) {
            return bad_arguments(QStringLiteral("unknown option %1").arg(arg));
        } else if (directory.isEmpty()) {
            directory = arg;
        } else {
            return bad_arguments(QStringLiteral("only one folder can be scanned, got %1 and %2").arg(directory, arg));
        }
    }
    if (directory.isEmpty())
        return bad_arguments(QStringLiteral("no folder given"));
    if (!QFileInfo(directory).isDir())
        return bad_arguments(QStringLiteral("not a folder: %1").arg(directory));
    // The same pieces the views would pass: blanks trimmed, empty fragments dropped (an
    // empty fragment would exclude every file).
    QStringList fragments;
    for (const QString &fragment : std::as_const(exclusions)) {
        if (!fragment.trimmed().isEmpty())
            fragments.append(fragment.trimmed());
    }

    FileScannerThread scanner(QFileInfo(directory).absoluteFilePath(), fragments);
    FileInfoList files;
    QString error;
    int current = 0;
    int total = 0;
    // Direct connections: the handlers run on the scanner's thread while this one waits.
    QObject context;
    QObject::connect(&scanner, &FileScannerThread::progress_updated, &context,
                     [&](int c, int t) {
                         current = c;
                         total = t;
                     },
                     Qt::DirectConnection);
    QObject::connect(&scanner, &FileScannerThread::status_updated, &context,
                     [&](const QString &text) {
                         // Once a total has been reported, each status line is prefixed with the
                         // latest progress pair, such as "[3/10] text".
                         print_line(total > 0 ? QStringLiteral("[%1/%2] %3").arg(current).arg(total).arg(text) : text);
                     },
                     Qt::DirectConnection);
    QObject::connect(&scanner, &FileScannerThread::scan_complete, &context,
                     [&](const FileInfoList &result) { files = result; }, Qt::DirectConnection);
    QObject::connect(&scanner, &FileScannerThread::error_occurred, &context,
                     [&](const QString &message) { error = message; }, Qt::DirectConnection);
    scanner.start();
    scanner.wait();

    if (!error.isEmpty()) {
        print_line(QStringLiteral("corvane-cli scan: %1").arg(error));
        return 1;
    }
    // print_records streams the array record by record and returns false on any write or flush
    // error.
    if (!print_records(files)) {
        print_line(QStringLiteral("corvane-cli scan: could not write the output"));
        return 1;
    }
    return 0;
}
