#include "commands.h"

#include <cstdio>

int cmd_duplicates(const QStringList &)
{
    std::fputs("corvane-cli: 'duplicates' is not available yet\n", stderr);
    return 2;
}
