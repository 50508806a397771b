#pragma once
// The interface of the opener's test modules, as the test is built with it: the table the entry's
// head points to.
#include "host/base/modules/module_head.h"

struct TestModule {
  int (*Answer)();
};

extern "C" const host::ModuleHead* TonarilTestModule();
