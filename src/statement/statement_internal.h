// Helpers shared by the statement layer's own source files.
#pragma once
#include "statement/statement.h"

void statementTrace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
const StatementAccess &statementAccess();
// The class a reference to target yields: a subroutine's return class,
// otherwise the target's own class.
ClassRecord *returnClassFor(Instance *target);
// Status 0, target, current full name and return class; recorded in the
// target's referrer set.
void bindSelection(Selection *sel, Instance *target);
// The hook every selection-holding token installs: it does nothing.
int tokenHook(int event, int arg, Selection *sel);
