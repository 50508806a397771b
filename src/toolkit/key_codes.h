#pragma once
// One-byte key codes: characters as the BIOS delivers them, extended keys translated to 128..222.
#include <cstdint>

using KeyCode = uint8_t;

constexpr KeyCode KeyBackspace = 8;
constexpr KeyCode KeyTab = 9;
constexpr KeyCode KeyEnter = 13;
constexpr KeyCode KeyEsc = 27;
constexpr KeyCode KeyHome = 128;
constexpr KeyCode KeyUp = 129;
constexpr KeyCode KeyPgUp = 130;
constexpr KeyCode KeyLeft = 131;
constexpr KeyCode KeyRight = 132;
constexpr KeyCode KeyEnd = 133;
constexpr KeyCode KeyDown = 134;
constexpr KeyCode KeyPgDn = 135;
constexpr KeyCode KeyIns = 136;
constexpr KeyCode KeyDel = 137;
constexpr KeyCode KeyF1 = 138;  // .. KeyF10 = 147
constexpr KeyCode KeyF2 = 139;
constexpr KeyCode KeyF10 = 147;
constexpr KeyCode KeyShiftF1 = 148;  // .. 157
constexpr KeyCode KeyCtrlF1 = 158;   // .. 167
constexpr KeyCode KeyAltF1 = 168;    // .. 177
constexpr KeyCode KeyCtrlPgUp = 178;
constexpr KeyCode KeyCtrlLeft = 179;
constexpr KeyCode KeyCtrlRight = 180;
constexpr KeyCode KeyCtrlEnd = 181;
constexpr KeyCode KeyCtrlPgDn = 182;
constexpr KeyCode KeyCtrlHome = 183;
constexpr KeyCode KeyAlt1 = 184;  // Alt-1 .. Alt-9, Alt-0: 184 .. 193
constexpr KeyCode KeyAltMinus = 194;
constexpr KeyCode KeyAltEquals = 195;
constexpr KeyCode KeyShiftTab = 196;
constexpr KeyCode KeyAltA = 197;  // .. KeyAltZ = 222, alphabetical
constexpr KeyCode KeyAltZ = 222;

// The KeyCode of an extended key (character code 0) from its scan code.
KeyCode TranslateScanCode(uint8_t scanCode);
