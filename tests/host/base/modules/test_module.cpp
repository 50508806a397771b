// The opener's test module, built from the test_module.h it finds first (the test's own, or the
// other one), with the tag of the headers it was built from; one of them is built without its
// entry. Told where its messages go, it says so there at once.
#include "test_module.h"

#ifndef TEST_MODULE_WITHOUT_ENTRY
namespace {

int Answer() { return 42; }

void SendMessagesTo(host::MessageSink sink) { sink("test module", "messages sent here"); }

}  // namespace

extern "C" const host::ModuleHead* TonarilTestModule() {
  static const TestModule module{.Answer = &Answer};
  static const host::ModuleHead head{TEST_MODULE_TAG, &SendMessagesTo, &module};
  return &head;
}
#endif
