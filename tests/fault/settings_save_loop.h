#pragma once
// Saves the settings file in the current directory over and over, each time with the record it does
// not hold now, until the process is killed. It writes one byte to readyFd once it is about to
// start, so that whoever kills it knows the start-up is over. Ends the process with 2 when a save
// fails, 3 when the byte cannot be written.
namespace tonaril::test {

[[noreturn]] void SaveSettingsInALoop(int readyFd);

}  // namespace tonaril::test
