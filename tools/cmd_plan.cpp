#include "commands.h"

#include <cstdio>

int cmd_plan(const QStringList &)
{
    std::fputs("corvane-cli: 'plan' is not available yet\n", stderr);
    return 2;
}
