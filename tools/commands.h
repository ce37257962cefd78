#pragma once

#include <QStringList>

// Each sub-command takes the arguments after its own name and returns the exit code:
// 0 success, 1 failure of the job, 2 bad arguments.
int cmd_scan(const QStringList &args);
int cmd_duplicates(const QStringList &args);
int cmd_plan(const QStringList &args);
