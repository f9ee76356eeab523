// The floor under Upsample: the time to stream the bytes it reads and writes, and no more.
#pragma once

#include "render/upsample.h"

// Reads every entry of the table and every byte of the source in order, and writes every
// row of the output, the way Upsample moves them (non-temporal prefetch and stores), but
// without the sums. Returns a value made from what it read, so that nothing is skipped.
uint64_t StreamUpsampleBytes(const UpsampleTable* table, const uint8_t* source, uint64_t sourceSize,
                             uint8_t* destination);
