/*
 * One process-wide pointer; nullptr until set, so callers must check it.
 */
#include "common/ProgressService.h"

namespace {
ProgressService* current = nullptr;
}

ProgressService* StatusBarController()
{
    return current;
}

void setStatusBarController(ProgressService* service)
{
    current = service;
}
