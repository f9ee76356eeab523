// render-frames: renders the demo's frames offline and prints a fingerprint of each one asked for.
//
//   render-frames (--step-us U | --us-file F) --frames N --dump K1,K2,... [--png DIR]
//
// Frame 1 is the first frame of the run; each frame is handed U elapsed microseconds, or the
// next line of F. For every frame K in the dump list it prints
//   frame K clock C scene S cam X,Y,Z internal H1 output H2
// with the demo clock and camera as raw Fixed integers and SHA-256 digests of the internal and
// the output image bytes, and with --png writes DIR/frame-K.png. Bad input is reported on one
// line before anything is written.
#include "tools/malloc_allocator.h"
#include "tools/offline_frames.h"
#include "tools/png_file.h"
#include "tools/sha256.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

struct Options {
    bool hasStep = false;
    uint64_t stepMicroseconds = 0;
    std::string usFile;
    bool hasFrames = false;
    uint64_t frames = 0;
    bool hasDump = false;
    std::vector<uint64_t> dump; // ascending, no repeats
    bool hasPng = false;
    std::string pngDirectory;
    std::vector<uint64_t> elapsed; // per frame, from the us-file
};

static bool Fail(const char* format, ...)
{
    fputs("render-frames: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
    return false;
}

enum NumberStatus { NUMBER_OK, NUMBER_NEGATIVE, NUMBER_TOO_LARGE, NUMBER_INVALID };

// A whole decimal number of at most 64 bits: digits only, no sign, no spaces.
static NumberStatus ParseNumber(const std::string& text, uint64_t* value)
{
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0123456789", 1) == std::string::npos) {
        return NUMBER_NEGATIVE;
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return NUMBER_INVALID;
    }
    uint64_t result = 0;
    for (char digit : text) {
        uint64_t d = static_cast<uint64_t>(digit - '0');
        if (result > (UINT64_MAX - d) / 10) {
            return NUMBER_TOO_LARGE;
        }
        result = result * 10 + d;
    }
    *value = result;
    return NUMBER_OK;
}

// `what` names the value in messages; a count must be at least 1.
static bool ParseValue(const std::string& text, const char* what, bool isCount, uint64_t* value)
{
    switch (ParseNumber(text, value)) {
    case NUMBER_NEGATIVE: return Fail("%s must not be negative: '%s'", what, text.c_str());
    case NUMBER_TOO_LARGE: return Fail("%s is too large: '%s'", what, text.c_str());
    case NUMBER_INVALID: return Fail("%s is not a whole number: '%s'", what, text.c_str());
    case NUMBER_OK: break;
    }
    if (isCount && *value == 0) {
        return Fail("%s must be at least 1", what);
    }
    return true;
}

static bool ParseDumpList(const std::string& text, std::vector<uint64_t>* dump)
{
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        uint64_t frame;
        if (!ParseValue(item, "--dump frame", true, &frame)) {
            return false;
        }
        if (std::find(dump->begin(), dump->end(), frame) != dump->end()) {
            return Fail("--dump lists frame %llu twice", static_cast<unsigned long long>(frame));
        }
        dump->push_back(frame);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    std::sort(dump->begin(), dump->end());
    return true;
}

// One count per line; a last line without its newline counts, a CR before a newline is dropped.
static bool ReadElapsedFile(Options* options)
{
    const char* path = options->usFile.c_str();
    FILE* file = fopen(path, "rb");
    if (!file) {
        return Fail("cannot read us-file '%s': %s", path, strerror(errno));
    }
    std::string content;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
        content.append(buffer, got);
    }
    bool readError = ferror(file) != 0;
    int readErrno = errno;
    fclose(file);
    if (readError) {
        return Fail("cannot read us-file '%s': %s", path, strerror(readErrno));
    }
    uint64_t lineNumber = 0;
    size_t start = 0;
    while (start < content.size()) {
        size_t newline = content.find('\n', start);
        size_t end = newline == std::string::npos ? content.size() : newline;
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ++lineNumber;
        uint64_t value;
        if (ParseNumber(line, &value) != NUMBER_OK) {
            return Fail("us-file '%s' line %llu is not a count of microseconds: '%s'", path,
                        static_cast<unsigned long long>(lineNumber), line.c_str());
        }
        options->elapsed.push_back(value);
        start = end + 1;
    }
    if (options->elapsed.size() < options->frames) {
        return Fail("us-file '%s' has %llu lines, but --frames asks for %llu", path,
                    static_cast<unsigned long long>(options->elapsed.size()),
                    static_cast<unsigned long long>(options->frames));
    }
    return true;
}

static bool ParseOptions(int argc, char** argv, Options* options)
{
    if (argc < 2) {
        return Fail("usage: render-frames (--step-us U | --us-file F) --frames N --dump K1,K2,... [--png DIR]");
    }
    bool hasUsFile = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        bool* given = name == "--step-us" ? &options->hasStep
                    : name == "--us-file" ? &hasUsFile
                    : name == "--frames" ? &options->hasFrames
                    : name == "--dump" ? &options->hasDump
                    : name == "--png" ? &options->hasPng
                    : nullptr;
        if (!given) {
            return Fail("unknown option '%s'", name.c_str());
        }
        if (*given) {
            return Fail("%s is given more than once", name.c_str());
        }
        *given = true;
        if (i + 1 >= argc) {
            return Fail("%s needs a value", name.c_str());
        }
        std::string value = argv[++i];
        if (name == "--step-us") {
            if (!ParseValue(value, "--step-us", false, &options->stepMicroseconds)) return false;
        } else if (name == "--us-file") {
            options->usFile = value;
        } else if (name == "--frames") {
            if (!ParseValue(value, "--frames", true, &options->frames)) return false;
        } else if (name == "--dump") {
            if (!ParseDumpList(value, &options->dump)) return false;
        } else {
            if (value.empty()) return Fail("--png needs a directory");
            options->pngDirectory = value;
        }
    }
    if (options->hasStep == hasUsFile) {
        return Fail(options->hasStep ? "--step-us and --us-file exclude each other" : "--step-us or --us-file is required");
    }
    if (!options->hasFrames) {
        return Fail("--frames is required");
    }
    if (!options->hasDump) {
        return Fail("--dump is required");
    }
    if (options->dump.back() > options->frames) {
        return Fail("--dump frame %llu is beyond --frames %llu", static_cast<unsigned long long>(options->dump.back()),
                    static_cast<unsigned long long>(options->frames));
    }
    if (hasUsFile && !ReadElapsedFile(options)) {
        return false;
    }
    return true;
}

// The directory must exist (or be made here, one level) and take new files.
static bool PreparePngDirectory(const std::string& directory)
{
    const char* path = directory.c_str();
    struct stat status;
    if (stat(path, &status) != 0) {
        if (errno != ENOENT || mkdir(path, 0777) != 0) {
            return Fail("cannot write to directory '%s': %s", path, strerror(errno));
        }
        return true;
    }
    if (!S_ISDIR(status.st_mode)) {
        return Fail("cannot write to directory '%s': not a directory", path);
    }
    if (access(path, W_OK | X_OK) != 0) {
        return Fail("cannot write to directory '%s': %s", path, strerror(errno));
    }
    return true;
}

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        return 2;
    }
    if (options.hasPng && !PreparePngDirectory(options.pngDirectory)) {
        return 2;
    }

    MallocAllocator allocator;
    OfflineFrames frames;
    if (CreateOfflineFrames(&frames, &allocator) != RESULT_OK) {
        Fail("out of memory");
        return 1;
    }
    int status = 0;
    size_t nextDump = 0;
    for (uint64_t frame = 1; frame <= options.frames && nextDump < options.dump.size(); ++frame) {
        uint64_t elapsed = options.hasStep ? options.stepMicroseconds : options.elapsed[frame - 1];
        PrepareOfflineFrame(&frames, elapsed);
        if (frame != options.dump[nextDump]) {
            continue; // the frame's state moves on; its pixels are not needed
        }
        ++nextDump;
        DrawOfflineFrame(&frames);
        char internalHash[SHA256_HEX_SIZE];
        char outputHash[SHA256_HEX_SIZE];
        Sha256Hex(frames.internalPixels, FRAME_BUFFER_SIZE, internalHash);
        Sha256Hex(frames.outputPixels, OUTPUT_IMAGE_SIZE, outputHash);
        const Vec3& position = frames.camera.position;
        printf("frame %llu clock %d scene %d cam %d,%d,%d internal %s output %s\n", static_cast<unsigned long long>(frame),
               demoClock, sceneIndex, position.x, position.y, position.z, internalHash, outputHash);
        fflush(stdout);
        if (options.hasPng) {
            std::string path = options.pngDirectory + "/frame-" + std::to_string(frame) + ".png";
            if (!WritePng(path.c_str(), frames.outputPixels, OUTPUT_LAYOUT.width, OUTPUT_LAYOUT.height,
                          OUTPUT_LAYOUT.stride)) {
                Fail("cannot write '%s'", path.c_str());
                status = 1;
                break;
            }
        }
    }
    DestroyOfflineFrames(&frames);
    return status;
}
