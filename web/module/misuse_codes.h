// What the web module's exports answer when called out of turn: the call changed nothing. The
// page gives each code its reason (web/page/holbrix_module.js) and learns the codes from the
// build's facts.
#pragma once

#include <stdint.h>

constexpr int32_t MISUSE_NO_RUN = -101;          // no run is built: holbrix_start first
constexpr int32_t MISUSE_FRAME_IN_FLIGHT = -102; // a frame's jobs are still being taken
constexpr int32_t MISUSE_NO_FRAME = -103;        // no frame was started or prepared to work on
constexpr int32_t MISUSE_WORKER_INDEX = -104;    // a worker index past the module's workers
constexpr int32_t MISUSE_SESSION = -105;         // no frame jobs are open for that many workers
constexpr int32_t MISUSE_STATE = -106;           // not a state with a frame interval
