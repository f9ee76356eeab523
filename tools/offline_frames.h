// The demo's frames on one thread, without a window: the same steps, the bands in a row.
#pragma once

#include "render/frame_core.h"

// The frame core with the camera it moves and the output image the demo would present.
struct OfflineFrames {
    FrameCore core;
    CameraState camera;
    uint8_t* outputPixels;     // OUTPUT_LAYOUT, OUTPUT_IMAGE_SIZE bytes
    BandJob bands[BAND_COUNT]; // the prepared frame's
};

// Builds the frame core, as the renderer does at start (with the upsample table's entries,
// or with its separable offsets: the same frames), and the output image. On failure returns
// the code with nothing left allocated.
ResultCode CreateOfflineFrames(OfflineFrames* frames, Allocator* allocator,
                               UpsampleTableBuilder buildUpsample);

void DestroyOfflineFrames(OfflineFrames* frames);

// The frame's steps before its rays: true when the timeline asks to quit.
bool PrepareOfflineFrame(OfflineFrames* frames, uint64_t elapsedMicroseconds);

// Casts the internal frame band by band on this thread, then upsamples it to the output
// strip by strip, as the threads of a renderer would share it.
void DrawOfflineFrame(OfflineFrames* frames);
