// The command line of render-frames: its usage line, the options it takes and their checks.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The one usage line, printed when the tool is run without arguments.
extern const char RENDER_FRAMES_USAGE[];

struct RenderFramesOptions {
    bool hasStep = false;
    uint64_t stepMicroseconds = 0;
    std::string usFile;
    std::vector<uint64_t> elapsed; // per frame, from the us-file
    uint64_t frames = 0;
    std::vector<uint64_t> dump; // ascending, no repeats
    bool hasPng = false;
    std::string pngDirectory;
    bool hasRaw = false;
    std::string rawPath; // "-" for standard output
    bool noLines = false;
    bool progress = false;
    bool quitFrame = false; // instead of a dump: the number of the frame on which the demo quits
};

// Reports bad input as one line on stderr, prefixed with the tool's name.
bool FailRenderFrames(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads and checks the whole command line, and the us-file it names. False on bad input,
// after one line on stderr.
bool ParseRenderFramesOptions(int argc, char** argv, RenderFramesOptions* options);
