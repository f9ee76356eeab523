// Main: the program from clock start to exit code.
#pragma once

#include <stdint.h>

// Runs the whole program and returns the process exit code: 0 after a normal run, 255
// when start-up or the message queue fails, else the low byte of the quit message's code.
uint8_t Main();
