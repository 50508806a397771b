// The opener of the host's modules and libraries: a module is used only when its file opens, has
// its entry and was built from the interface headers the binary was (its tag), and only then hears
// where its messages go; a library by its soname; each opened once for every thread.
#include "host/base/modules/opener.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/base/modules/opened_once.h"
#include "test_module.h"

namespace host {
namespace {

using Lines = std::vector<std::string>;

// What the modules said where the opener sent their messages.
Lines Kept;
// Joins source and text as "source: text" and appends it to the shared Kept, which no helper
// empties: a test that compares Kept has to clear it before it opens a module, or it also sees the
// lines of tests run earlier in the process.
void Keep(const char* source, const char* text) {
  Kept.push_back(std::string(source) + ": " + text);
}

// Only the path and the linked-in entry vary; name, entry symbol, tag and sink stay the same, so a
// refusal comes from the module the request leads to. With linkedIn left null, the file at path is
// the one to open.
ModuleRequest SpecAt(const std::string& path, ModuleEntry linkedIn = nullptr) {
  return {"test module", path, "TonarilTestModule", TEST_MODULE_TAG, &Keep, linkedIn};
}

// TEST_MODULES is joined on without a separator, so it has to end in one: "right" gives
// TEST_MODULES followed by "opener_right.so".
std::string Module(const char* kind) {
  return std::string(TEST_MODULES) + "opener_" + kind + ".so";
}

// RTLD_NOLOAD gives a handle only when the library is already in the process, so asking doesn't
// load it. That handle counts as one more reference, and dlclose gives it back; otherwise the
// check itself would keep the library mapped.
bool Mapped(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

TEST(OpenModule, TheRightOneGivesItsTableAndHearsWhereItsMessagesGo) {
  Kept.clear();
  const OpenedModule opened = OpenModule(SpecAt(Module("right")));
  ASSERT_NE(opened.Table, nullptr) << opened.Why;
  EXPECT_EQ(opened.Trouble, ModuleTrouble::None);
  EXPECT_EQ(opened.Why, "");
  EXPECT_EQ(static_cast<const TestModule*>(opened.Table)->Answer(), 42);
  EXPECT_EQ(Kept, Lines{"test module: messages sent here"});
  EXPECT_TRUE(Mapped(Module("right"))) << "kept open";
}

struct RefusedCase {
  const char* Name;
  std::string Path;
  ModuleTrouble Trouble;
  std::string Why;  // how the reason starts
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's bytes.
void PrintTo(const RefusedCase& what, std::ostream* out) { *out << what.Name; }

// Each Why is only the start of the expected reason, because the loader's own words follow it and
// can differ between systems.
std::vector<RefusedCase> RefusedCases() {
  const std::string missing = std::string(TEST_MODULES) + "opener_missing.so";
  const std::string notLoaded = "the test module cannot be opened: ";
  const std::string notThis = " is not this version's test module";
  return {
      {"Missing", missing, ModuleTrouble::NotOpened,
       notLoaded + missing + ": cannot open shared object file"},
      {"NoSharedObject", TEST_MODULE_SOURCE, ModuleTrouble::NotOpened,
       notLoaded + TEST_MODULE_SOURCE + ": "},
      {"WithoutItsEntry", Module("without_entry"), ModuleTrouble::NoEntry,
       Module("without_entry") + notThis},
      {"BuiltFromOtherHeaders", Module("other_tag"), ModuleTrouble::OtherTag,
       Module("other_tag") + notThis},
      {"NoFolderKnown", "", ModuleTrouble::NoFolder,
       "the test module cannot be found: the program's own folder is not known"},
  };
}

class RefusedModule : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedModule, GivesNoTableAndItsReasonInOneLineAndHearsNothing) {
  const RefusedCase& refused = GetParam();
  Kept.clear();
  const OpenedModule opened = OpenModule(SpecAt(refused.Path));
  EXPECT_EQ(opened.Table, nullptr);
  EXPECT_EQ(opened.Trouble, refused.Trouble);
  EXPECT_EQ(opened.Why.substr(0, refused.Why.size()), refused.Why);
  EXPECT_EQ(opened.Why.find('\n'), std::string::npos) << opened.Why;
  EXPECT_EQ(Kept, Lines{}) << "a module refused is told nothing";
  // glibc's dlopen takes an empty name as the main program, which is mapped already, so the case
  // without a folder can't be checked this way.
  if (!refused.Path.empty()) {
    EXPECT_FALSE(Mapped(refused.Path)) << "closed again";
  }
}

// GoogleTest builds test names from these, so each Name must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedModule, testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// A module linked into the program, of the binary's tag or of another.
TestModule LinkedTable{.Answer = [] { return 7; }};
const ModuleHead* LinkedIn() {
  static const ModuleHead head{TEST_MODULE_TAG, [](MessageSink sink) { sink("linked", "here"); },
                               &LinkedTable};
  return &head;
}
const ModuleHead* LinkedInOfOtherHeaders() {
  static const ModuleHead head{"another tag", nullptr, &LinkedTable};
  return &head;
}

TEST(OpenModule, TheOneLinkedInIsUsedInsteadOfTheFileAndIsCheckedAlike) {
  Kept.clear();
  // No file has this ".none" path, so the table can only come from the linked-in entry. The second
  // request below does the reverse: its file would open, so a null table shows that a refused
  // linked-in module doesn't fall back to the file.
  const OpenedModule opened = OpenModule(SpecAt(Module("right") + ".none", &LinkedIn));
  ASSERT_EQ(opened.Table, &LinkedTable) << opened.Why;
  EXPECT_EQ(Kept, Lines{"linked: here"});
  const OpenedModule other = OpenModule(SpecAt(Module("right"), &LinkedInOfOtherHeaders));
  EXPECT_EQ(other.Table, nullptr);
  EXPECT_EQ(other.Trouble, ModuleTrouble::OtherTag);
  EXPECT_EQ(other.Why, "the linked-in module is not this version's test module");
}

TEST(OpenLibrary, BySonameItsSymbolsOrWhyNot) {
  const OpenedLibrary libc = OpenLibrary("the C library", "libc.so.6");
  ASSERT_NE(libc.Handle, nullptr) << libc.Why;
  EXPECT_EQ(libc.Why, "");
  EXPECT_NE(FindSymbol(libc.Handle, "strlen"), nullptr);
  EXPECT_EQ(FindSymbol(libc.Handle, "tonaril_no_such_function"), nullptr);

  const OpenedLibrary none = OpenLibrary("Nothing", "libtonaril-nothing.so.0");
  EXPECT_EQ(none.Handle, nullptr);
  const std::string why = "Nothing cannot be loaded: libtonaril-nothing.so.0: cannot open shared";
  EXPECT_EQ(none.Why.substr(0, why.size()), why);
}

TEST(OpenedOnce, OpensOnceForAllThreadsAndTellsItsOutcomeOnlyOnceDone) {
  OpenedOnce<std::string> once;
  EXPECT_EQ(once.IfDone(), nullptr);
  std::promise<void> started, go;
  std::atomic<int> opens{0};
  std::thread first([&] {
    // The first opener signals that it has begun and then blocks until go is set, which holds the
    // opening half done while IfDone is checked.
    once.Get([&] {
      ++opens;
      started.set_value();
      go.get_future().wait();
      return std::string("opened");
    });
  });
  started.get_future().wait();
  EXPECT_EQ(once.IfDone(), nullptr) << "told while it opens";
  std::vector<std::thread> others;
  std::vector<const std::string*> seen(8, nullptr);
  // seen has its full size before any thread starts, so the elements written to don't move. Should
  // a second opener run, opens would become 2 and its string "xx", failing the checks below.
  for (auto& each : seen)
    others.emplace_back([&] { each = &once.Get([&] { return std::string(++opens, 'x'); }); });
  go.set_value();
  first.join();
  for (auto& other : others) other.join();
  EXPECT_EQ(opens.load(), 1);
  ASSERT_NE(once.IfDone(), nullptr);
  EXPECT_EQ(*once.IfDone(), "opened");
  // Comparing addresses, not texts, shows that each thread got the one stored outcome and not a
  // copy.
  for (const std::string* each : seen) EXPECT_EQ(each, once.IfDone());
}

}  // namespace
}  // namespace host
