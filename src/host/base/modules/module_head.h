#pragma once
// What the entry of each of the host's own modules gives: a head of plain C types, laid out alike
// whatever headers the module was built from, so that the binary reads it before it trusts the
// rest. The table behind it is C++ (classes with virtual functions, std::function), declared by the
// module's interface header; the head's tag says which headers those were.
namespace host {

// Where a library's diagnostics go, from any thread: the binary's store of the libraries' messages.
using MessageSink = void (*)(const char* source, const char* text);

struct ModuleHead {
  // The tag the build made from the module's interface headers (module_tag.cmake): the binary reads
  // the table only when it is the tag it was built with.
  const char* Tag;
  // Hands the module where its libraries' diagnostics go from then on: once, as it opens.
  void (*SendMessagesTo)(MessageSink sink);
  const void* Table;  // of the type the module's interface header declares
};

// A module's entry, an extern "C" function looked up by its name.
using ModuleEntry = const ModuleHead* (*)();

}  // namespace host
