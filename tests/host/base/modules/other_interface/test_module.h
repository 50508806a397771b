#pragma once
// Another interface of the opener's test modules, by the same name: its table has a member more
// before the one both have.
#include "host/base/modules/module_head.h"

struct TestModule {
  int Older = 0;
  int (*Answer)();
};

extern "C" const host::ModuleHead* TonarilTestModule();
