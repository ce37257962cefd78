// corvane-cli duplicates DIR [--similarity PCT] [--exclude FRAGMENT]... [--no-exact] [--no-images] [--no-videos]
// Scans the folder and groups its duplicates with the application's core; prints the groups
// as one JSON array on stdout, progress on stderr.
#include "commands.h"

#include "core/duplicate_detector.h"
#include "core/scanner.h"

#include <QEventLoop>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

namespace {

// Settings read from the command line; the defaults mean every kind of grouping is on with a 95%
// threshold.
struct Options {
    QString directory;
    double similarity = 0.95;
    QStringList exclusions;
    bool exact = true;
    bool images = true;
    bool videos = true;
};

// Prints the reason and returns 2, the exit code for bad arguments, so parse can hand it straight
// back.
int bad_arguments(const char *what)
{
    std::fprintf(stderr, "corvane-cli duplicates: %s\n", what);
    return 2;
}

// Returns 0 when parsed, else the exit code.
int parse(const QStringList &args, Options &options)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Both value options consume the next argument, so `--exclude --no-exact` takes
        // "--no-exact" as the fragment rather than as a flag.
        if (arg == QLatin1String("--similarity") || arg == QLatin1String("--exclude")) {
            if (i + 1 >= args.size())
                return bad_arguments("option needs a value");
            const QString value = args[++i];
            if (arg == QLatin1String("--exclude")) {
                // Fragments are trimmed and blank ones dropped, so `--exclude " "` adds nothing.
                const QString fragment = value.trimmed();
                if (!fragment.isEmpty())
                    options.exclusions.append(fragment);
                continue;
            }
            bool ok = false;
            const double pct = value.toDouble(&ok);
            // The percentage is range-checked and stored as a fraction: "85" becomes 0.85, while
            // "150" or "abc" gives exit code 2.
            if (!ok || pct < 0 || pct > 100)
                return bad_arguments("--similarity takes a percentage from 0 to 100");
            options.similarity = pct / 100.0;
        } else if (arg == QLatin1String("--no-exact")) {
            options.exact = false;
        } else if (arg == QLatin1String("--no-images")) {
            options.images = false;
        } else if (arg == QLatin1String("--no-videos")) {
            options.videos = false;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return bad_arguments("unknown option");
        } else if (options.directory.isEmpty()) {
            options.directory = arg;
        } else {
            return bad_arguments("only one folder can be given");
        }
    }
    if (options.directory.isEmpty())
        return bad_arguments("no folder given");
    if (!QFileInfo(options.directory).isDir())
        return bad_arguments("not a folder");
    return 0;
}

// Runs the folder scanner to its end on its own thread; false when it failed.
bool scan(const Options &options, FileInfoList &files)
{
    // The scanner gets the absolute path, so a relative DIR is resolved against the current
    // directory here.
    FileScannerThread scanner(QFileInfo(options.directory).absoluteFilePath(), options.exclusions);
    // With the loop as context, signals from the scanner's thread are queued to this thread and
    // handled while loop.exec() runs; finished quits the loop after the results queued before it.
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&scanner, &FileScannerThread::progress_updated, &loop, [](int current, int total) {
        std::fprintf(stderr, "scanning: %d/%d\n", current, total);
    });
    QObject::connect(&scanner, &FileScannerThread::scan_complete, &loop,
                     [&](const FileInfoList &result) { files = result; });
    QObject::connect(&scanner, &FileScannerThread::error_occurred, &loop, [&](const QString &message) {
        std::fprintf(stderr, "corvane-cli duplicates: %s\n", qPrintable(message));
        failed = true;
    });
    QObject::connect(&scanner, &QThread::finished, &loop, &QEventLoop::quit);
    scanner.start();
    loop.exec();
    // Waits for the thread to end before the QThread object goes out of scope.
    scanner.wait();
    return !failed;
}

} // namespace

int cmd_duplicates(const QStringList &args)
{
    Options options;
    if (const int code = parse(args, options))
        return code;

    FileInfoList files;
    if (!scan(options, files))
        return 1;

    // With --no-images the detector gets 0.0 in place of the similarity threshold; the other two
    // switches pass straight through.
    const DuplicateDetector detector(options.exact, options.images ? options.similarity : 0.0, options.videos);
    int last_percent = -1;
    const DuplicateGroupList groups = detector.group_duplicates(files, [&](const DuplicateProgress &p) {
        // Counts bytes when a byte total is known, else files, else reports 100: 512 of 2048 bytes
        // gives 25.
        const int percent = p.bytes_total > 0 ? int(p.bytes_done * 100 / p.bytes_total)
                                              : (p.files_total > 0 ? int(p.files_done * 100 / p.files_total) : 100);
        // Prints only when the percent enters a new 5% band, or once more on the final file;
        // because -1 / 5 is 0 in integer division, values 0 to 4 share the starting band and print
        // nothing.
        if (percent / 5 != last_percent / 5 || (p.files_done == p.files_total && percent != last_percent)) {
            last_percent = percent;
            std::fprintf(stderr, "grouping: %lld/%lld files, %d%% of the bytes\n", static_cast<long long>(p.files_done),
                         static_cast<long long>(p.files_total), percent);
        }
    });

    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const DuplicateGroup &group : groups) {
        nlohmann::ordered_json members = nlohmann::ordered_json::array();
        for (const FileInfoPtr &f : group) {
            nlohmann::ordered_json m;
            m["path"] = f->path.toStdString();
            m["size_bytes"] = f->size_bytes;
            m["type"] = f->type.toStdString();
            // A member with no is_best value is written as false.
            m["is_best"] = f->is_best.value_or(false);
            members.push_back(std::move(m));
        }
        out.push_back(std::move(members));
    }
    std::cout << out.dump(2, ' ', true) << std::endl;
    std::fprintf(stderr, "%lld files, %lld groups\n", static_cast<long long>(files.size()),
                 static_cast<long long>(groups.size()));
    return 0;
}
