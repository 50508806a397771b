#pragma once
// A settings file for a test to start the program from or to compare with: the eight stored fields
// in decimal, in their order, each line ending in CR LF. The defaults are the program's own,
// written out here rather than taken from the code under test, so a changed default there shows as
// a difference.
//
//   SampleSettings{.NoteLength = 300}.FileText()
//     gives "15\r\n1\r\n300\r\n1\r\n2\r\n0\r\n127\r\n2\r\n"
#include <string>

namespace tonaril::test {

struct SampleSettings {
  int MenuForeColor = 15;
  int MenuBackColor = 1;
  int NoteLength = 2000;
  int OctaveChoice = 1;
  int MidiChannel = 2;
  int Patch = 0;
  int Volume = 127;
  int NoteCount = 2;

  std::string FileText() const {
    std::string text;
    for (const int value : {MenuForeColor, MenuBackColor, NoteLength, OctaveChoice, MidiChannel,
                            Patch, Volume, NoteCount}) {
      text += std::to_string(value) + "\r\n";
    }
    return text;
  }
};

}  // namespace tonaril::test
