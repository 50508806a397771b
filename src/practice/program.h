#pragma once
// The program entry: start-up in its order, then the practice loop. Ends only through Halt.
void RunTonaril();
