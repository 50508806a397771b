#pragma once
// The escape sequences a terminal sends for its keys, each with the PC key it stands for. A
// sequence known to stand for a key the PC's read-key service never delivers (F11, Ctrl-Up,
// Alt-Home ...) maps to none and is dropped, as is any sequence not in the table. F11 and F12 map
// to KeyF11Pair and KeyF12Pair, which the decoder hands to the host rather than to the PC (on
// terminals whose F11 is their Shift-F1, rxvt's and the Linux console's, it stays Shift-F1).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pc/services/bios_keyboard.h"

namespace host {

class KeySequences {
 public:
  // The sequences of the common terminals: xterm and its kin (CSI and SS3 forms with modifier
  // parameters), tmux and screen, rxvt ($, ^ and @ forms), the Linux console, the VT keypad.
  static KeySequences Common();

  // Adds the sequences a terminfo entry names, overriding the common ones. lookup gives the string
  // of a capability by its name, or nullptr when the entry has none.
  void AddTerminfo(const std::function<const char*(const char*)>& lookup);

  void Add(std::string sequence, std::optional<pc::KeyPair> key);
  // nullptr: not in the table. Otherwise the key, or none for a known key the PC does not have.
  const std::optional<pc::KeyPair>* Find(std::string_view sequence) const;

 private:
  std::unordered_map<std::string, std::optional<pc::KeyPair>> Table;
};

}  // namespace host
