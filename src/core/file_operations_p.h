#pragma once

#include <QString>

#include <functional>

// Internals of file_operations.cpp that tests reach into. Not for application code.
namespace file_operations_detail {

// Called by move_file after it has found `candidate` free and just before it claims the
// name. Tests use it to make another file appear at that moment; empty in the application.
using BeforeClaimHook = std::function<void(const QString &candidate)>;
void set_before_claim_hook(BeforeClaimHook hook);

// The name move_file tries for collision number `n` (n = 0 is the first choice itself).
QString numbered_candidate(const QString &first_choice, int n);

} // namespace file_operations_detail
