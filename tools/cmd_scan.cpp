#include "commands.h"

#include <cstdio>

int cmd_scan(const QStringList &)
{
    std::fputs("corvane-cli: 'scan' is not available yet\n", stderr);
    return 2;
}
