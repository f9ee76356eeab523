// Parsing and checking render-frames' command line; nothing here draws or writes a file.
#include "tools/render_frames_options.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

// Turns argv into a filled RenderFramesOptions, or into one line on stderr and false.
// ParseRenderFramesOptions walks the arguments once, marks each option as given and hands numbers
// to ParseValue and lists to ParseDumpList; both rest on ParseNumber. It then checks which options
// may stand together, and reads the us-file last, because ReadElapsedFile compares its length with
// the final frame count. The first problem ends the work, so after a false the options may be
// partly filled.
const char RENDER_FRAMES_USAGE[] = "render-frames (--step-us U | --us-file F) --frames N (--dump K1,K2,..."
                                   " [--png DIR] [--raw FILE] [--no-lines] [--progress] | --quit-frame)";

// The result is false on every call, so a bool function can report and fail in one return
// statement.
bool FailRenderFrames(const char* format, ...)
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
    // Only a minus followed by nothing but digits counts as negative: "-5" and "-0" do, while "-"
    // and "-5x" fall through to the invalid case.
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0123456789", 1) == std::string::npos) {
        return NUMBER_NEGATIVE;
    }
    // Past this check the text has at least one character and digits only, so `digit - '0'` below
    // is 0 to 9.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return NUMBER_INVALID;
    }
    uint64_t result = 0;
    for (char digit : text) {
        uint64_t d = static_cast<uint64_t>(digit - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. The largest
        // value is 18446744073709551615: with result 1844674407370955161, a next digit 5 gives a
        // limit of 1844674407370955161 and passes, while 6 gives ...160 and is refused.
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
    // ParseNumber writes `*value` only on NUMBER_OK, so the three failing cases leave the caller's
    // value as it was.
    switch (ParseNumber(text, value)) {
    case NUMBER_NEGATIVE: return FailRenderFrames("%s must not be negative: '%s'", what, text.c_str());
    case NUMBER_TOO_LARGE: return FailRenderFrames("%s is too large: '%s'", what, text.c_str());
    case NUMBER_INVALID: return FailRenderFrames("%s is not a whole number: '%s'", what, text.c_str());
    case NUMBER_OK: break;
    }
    // --frames and each --dump entry pass isCount; --step-us does not, so a step of 0 is accepted.
    if (isCount && *value == 0) {
        return FailRenderFrames("%s must be at least 1", what);
    }
    return true;
}

// Appends the frames in the order given, then sorts them; a bad or repeated entry stops it with
// the earlier ones already in `dump`.
static bool ParseDumpList(const std::string& text, std::vector<uint64_t>* dump)
{
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        // For "3,1" the first item is "3" and start moves to 2; no further comma is found, so the
        // rest, "1", is the last item. In "3," start becomes 2, the text's length, where substr
        // still gives an empty string, and ParseValue refuses it.
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        uint64_t frame;
        if (!ParseValue(item, "--dump frame", true, &frame)) {
            return false;
        }
        if (std::find(dump->begin(), dump->end(), frame) != dump->end()) {
            return FailRenderFrames("--dump lists frame %llu twice", static_cast<unsigned long long>(frame));
        }
        dump->push_back(frame);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // ParseRenderFramesOptions takes back() as the highest frame, which holds only once the list
    // is sorted.
    std::sort(dump->begin(), dump->end());
    return true;
}

// One count per line; a last line without its newline counts, a CR before a newline is dropped.
// A first line that starts with '#' is a comment (a saved run names the build that made it there)
// and is skipped; it counts as line 1 in messages.
static bool ReadElapsedFile(RenderFramesOptions* options)
{
    const char* path = options->usFile.c_str();
    FILE* file = fopen(path, "rb");
    if (!file) {
        return FailRenderFrames("cannot read us-file '%s': %s", path, strerror(errno));
    }
    std::string content;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
        content.append(buffer, got);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    bool readError = ferror(file) != 0;
    // Saved before fclose, which may set errno itself.
    int readErrno = errno;
    fclose(file);
    if (readError) {
        return FailRenderFrames("cannot read us-file '%s': %s", path, strerror(readErrno));
    }
    uint64_t lineNumber = 0;
    size_t start = 0;
    while (start < content.size()) {
        size_t newline = content.find('\n', start);
        // Without a final newline, end is the content's size and start then becomes size + 1,
        // which ends the loop. With one, start lands exactly on the size, so no empty extra line
        // is read. An empty line elsewhere is refused as not a number.
        size_t end = newline == std::string::npos ? content.size() : newline;
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ++lineNumber;
        if (lineNumber == 1 && !line.empty() && line[0] == '#') {
            start = end + 1;
            continue;
        }
        uint64_t value;
        if (ParseNumber(line, &value) != NUMBER_OK) {
            return FailRenderFrames("us-file '%s' line %llu is not a count of microseconds: '%s'", path,
                                    static_cast<unsigned long long>(lineNumber), line.c_str());
        }
        options->elapsed.push_back(value);
        start = end + 1;
    }
    // Only too few counts is an error; surplus ones stay in `elapsed`.
    if (options->elapsed.size() < options->frames) {
        return FailRenderFrames("us-file '%s' has %llu counts, but --frames asks for %llu", path,
                                static_cast<unsigned long long>(options->elapsed.size()),
                                static_cast<unsigned long long>(options->frames));
    }
    return true;
}

bool ParseRenderFramesOptions(int argc, char** argv, RenderFramesOptions* options)
{
    if (argc < 2) {
        return FailRenderFrames("usage: %s", RENDER_FRAMES_USAGE);
    }
    bool hasUsFile = false;
    bool hasFrames = false;
    bool hasDump = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // Points at the flag that belongs to this option, so one check for repeats serves them
        // all. The flags must be false on entry: a reused RenderFramesOptions would have its old
        // options reported as given twice.
        bool* given = name == "--step-us" ? &options->hasStep
                    : name == "--us-file" ? &hasUsFile
                    : name == "--frames" ? &hasFrames
                    : name == "--dump" ? &hasDump
                    : name == "--png" ? &options->hasPng
                    : name == "--raw" ? &options->hasRaw
                    : name == "--no-lines" ? &options->noLines
                    : name == "--progress" ? &options->progress
                    : name == "--quit-frame" ? &options->quitFrame
                    : nullptr;
        if (!given) {
            return FailRenderFrames("unknown option '%s'", name.c_str());
        }
        if (*given) {
            return FailRenderFrames("%s is given more than once", name.c_str());
        }
        *given = true;
        if (name == "--no-lines" || name == "--progress" || name == "--quit-frame") {
            continue; // switches, without a value
        }
        if (i + 1 >= argc) {
            return FailRenderFrames("%s needs a value", name.c_str());
        }
        // Steps over the value too, so the loop goes on with the next option name.
        std::string value = argv[++i];
        if (name == "--step-us") {
            if (!ParseValue(value, "--step-us", false, &options->stepMicroseconds)) return false;
        } else if (name == "--us-file") {
            options->usFile = value;
        } else if (name == "--frames") {
            if (!ParseValue(value, "--frames", true, &options->frames)) return false;
        } else if (name == "--dump") {
            if (!ParseDumpList(value, &options->dump)) return false;
        } else if (name == "--png") {
            if (value.empty()) return FailRenderFrames("--png needs a directory");
            options->pngDirectory = value;
        } else {
            if (value.empty()) return FailRenderFrames("--raw needs a file, or - for standard output");
            options->rawPath = value;
        }
    }
    // Equal flags mean both sources were given or neither; the message tells which.
    if (options->hasStep == hasUsFile) {
        return FailRenderFrames(options->hasStep ? "--step-us and --us-file exclude each other"
                                                 : "--step-us or --us-file is required");
    }
    if (!hasFrames) {
        return FailRenderFrames("--frames is required");
    }
    if (options->quitFrame) {
        if (hasDump || options->hasPng || options->hasRaw || options->noLines || options->progress) {
            return FailRenderFrames("--quit-frame draws nothing: it takes no --dump, --png, --raw, --no-lines or"
                                    " --progress");
        }
    } else if (!hasDump) {
        return FailRenderFrames("--dump is required, or --quit-frame");
    } else if (options->dump.back() > options->frames) {
        // An accepted --dump leaves at least one frame, in ascending order, so checking the last
        // covers the rest: with --frames 10, the list 3,12 stops here on 12.
        return FailRenderFrames("--dump frame %llu is beyond --frames %llu",
                                static_cast<unsigned long long>(options->dump.back()),
                                static_cast<unsigned long long>(options->frames));
    }
    if (options->rawPath == "-" && !options->noLines) {
        return FailRenderFrames("--raw - needs --no-lines: the lines go to standard output too");
    }
    // Runs after the other checks, so the file is opened only for a command line that has passed
    // them, with `frames` already set.
    if (hasUsFile && !ReadElapsedFile(options)) {
        return false;
    }
    return true;
}
