/*
 * Entry point of the command-line tool: the first argument names a sub-command, the rest go to
 * that sub-command, and its result becomes the process's exit code; no arguments or an unknown
 * name print usage and exit 2.
 */
#include "commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: corvane-cli scan DIR [--exclude FRAGMENT]...\n"
               "       corvane-cli duplicates DIR [--similarity PCT] [--exclude FRAGMENT]...\n"
               "                  [--no-exact] [--no-images] [--no-videos]\n"
               "       corvane-cli plan DIR\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage();
    // takeFirst removes the command name, so each sub-command sees only its own arguments.
    const QString command = args.takeFirst();
    if (command == QLatin1String("scan"))
        return cmd_scan(args);
    if (command == QLatin1String("duplicates"))
        return cmd_duplicates(args);
    if (command == QLatin1String("plan"))
        return cmd_plan(args);
    return usage();
}
