// render-frames: renders the demo's frames offline; for each frame asked for it prints a
// fingerprint line and can write the output image as PNG and as raw bytes.
//
// Frame 1 is the first frame of the run; each frame is handed U elapsed microseconds, or the
// next line of F. For every frame K in the dump list it prints
//   frame K clock C scene S cam X,Y,Z internal H1 output H2
// with the demo clock and camera as raw Fixed integers and SHA-256 digests of the internal and
// the output image bytes (the usage line is RENDER_FRAMES_USAGE). --png writes DIR/frame-K.png;
// --raw writes the output images' bytes, exactly those of H2, to FILE or standard output;
// --no-lines prints no lines and computes no digests; --progress keeps one line on stderr up
// to date. --quit-frame, instead of a dump, prints the number of the first frame up to N on
// which the timeline ends the run (the demo still draws and shows it), and draws nothing.
// Bad input is reported on one line, with status 2, before anything is written; a fault
// while running (a write that fails, a pipe closed early, a run that does not end) on one
// line, with status 1.
#include "tools/malloc_allocator.h"
#include "render/demo_run.h"
#include "tools/png_file.h"
#include "tools/render_frames_options.h"
#include "tools/sha256.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

// The directory must exist and take new files, or be missing and then made (one level).
static bool CheckPngDirectory(const std::string& directory, bool* missing)
{
    const char* path = directory.c_str();
    struct stat status;
    *missing = false;
    if (stat(path, &status) != 0) {
        if (errno != ENOENT) {
            return FailRenderFrames("cannot write to directory '%s': %s", path, strerror(errno));
        }
        *missing = true;
        return true;
    }
    if (!S_ISDIR(status.st_mode)) {
        return FailRenderFrames("cannot write to directory '%s': not a directory", path);
    }
    if (access(path, W_OK | X_OK) != 0) {
        return FailRenderFrames("cannot write to directory '%s': %s", path, strerror(errno));
    }
    return true;
}

// "-" is standard output, which must not be a terminal; a file is made or emptied.
static bool OpenRawOutput(const std::string& path, int* file)
{
    if (path == "-") {
        if (isatty(STDOUT_FILENO)) {
            return FailRenderFrames("--raw - will not write images to a terminal");
        }
        *file = STDOUT_FILENO;
        return true;
    }
    *file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (*file < 0) {
        return FailRenderFrames("cannot write raw output '%s': %s", path.c_str(), strerror(errno));
    }
    return true;
}

static bool WriteAll(int file, const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        ssize_t written = write(file, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// One line on stderr, rewritten after every drawn frame: frames done of the total, time left.
struct Progress {
    bool shown = false;
    uint64_t total = 0;
    timespec start = {};
};

static double SecondsSince(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec - start.tv_nsec);
}

static void ShowProgress(Progress* progress, uint64_t done)
{
    double seconds = SecondsSince(progress->start);
    unsigned long long left =
        static_cast<unsigned long long>(seconds * static_cast<double>(progress->total - done) / static_cast<double>(done) + 0.5);
    fprintf(stderr, "\rrender-frames: frame %llu of %llu, %llu:%02llu left ", static_cast<unsigned long long>(done),
            static_cast<unsigned long long>(progress->total), left / 60, left % 60);
    progress->shown = true;
}

// Ends the progress line, so that what follows starts a line of its own.
static void EndProgress(Progress* progress)
{
    if (progress->shown) {
        fputc('\n', stderr);
        progress->shown = false;
    }
}

static int Render(const RenderFramesOptions& options, DemoRun* run, int rawFile, Progress* progress)
{
    size_t nextDump = 0;
    for (uint64_t frame = 1; frame <= options.frames && nextDump < options.dump.size(); ++frame) {
        uint64_t elapsed = options.hasStep ? options.stepMicroseconds : options.elapsed[frame - 1];
        PrepareDemoFrame(run, elapsed);
        if (frame != options.dump[nextDump]) {
            continue; // the frame's state moves on; its pixels are not needed
        }
        ++nextDump;
        DrawDemoFrame(run);
        if (!options.noLines) {
            char internalHash[SHA256_HEX_SIZE];
            char outputHash[SHA256_HEX_SIZE];
            Sha256Hex(run->core.frameBuffer, FRAME_BUFFER_SIZE, internalHash);
            Sha256Hex(run->outputPixels, OUTPUT_IMAGE_SIZE, outputHash);
            const Vec3& position = run->camera.position;
            printf("frame %llu clock %d scene %d cam %d,%d,%d internal %s output %s\n",
                   static_cast<unsigned long long>(frame), demoClock, sceneIndex, position.x, position.y, position.z,
                   internalHash, outputHash);
            if (fflush(stdout) != 0) {
                EndProgress(progress);
                FailRenderFrames("cannot write the lines: %s", strerror(errno));
                return 1;
            }
        }
        if (rawFile >= 0 && !WriteAll(rawFile, run->outputPixels, OUTPUT_IMAGE_SIZE)) {
            EndProgress(progress);
            FailRenderFrames("cannot write raw output '%s': %s", options.rawPath.c_str(), strerror(errno));
            return 1;
        }
        if (options.hasPng) {
            std::string path = options.pngDirectory + "/frame-" + std::to_string(frame) + ".png";
            if (!WritePng(path.c_str(), run->outputPixels, OUTPUT_LAYOUT.width, OUTPUT_LAYOUT.height,
                          OUTPUT_LAYOUT.stride)) {
                EndProgress(progress);
                FailRenderFrames("cannot write '%s'", path.c_str());
                return 1;
            }
        }
        if (options.progress) {
            ShowProgress(progress, nextDump);
        }
    }
    EndProgress(progress);
    return 0;
}

// The frames' steps up to the first that ends the run; status 1 when none of them does.
static int PrintQuitFrame(const RenderFramesOptions& options, DemoRun* run)
{
    for (uint64_t frame = 1; frame <= options.frames; ++frame) {
        uint64_t elapsed = options.hasStep ? options.stepMicroseconds : options.elapsed[frame - 1];
        if (PrepareDemoFrame(run, elapsed)) {
            printf("%llu\n", static_cast<unsigned long long>(frame));
            if (fflush(stdout) != 0) {
                FailRenderFrames("cannot write the frame number: %s", strerror(errno));
                return 1;
            }
            return 0;
        }
    }
    FailRenderFrames("the demo does not quit within %llu frames", static_cast<unsigned long long>(options.frames));
    return 1;
}

int main(int argc, char** argv)
{
    // A reader that goes away is then a failed write, reported like any other.
    signal(SIGPIPE, SIG_IGN);

    RenderFramesOptions options;
    if (!ParseRenderFramesOptions(argc, argv, &options)) {
        return 2;
    }
    // Every check before anything is made: the PNG directory, then the raw file.
    bool makePngDirectory = false;
    if (options.hasPng && !CheckPngDirectory(options.pngDirectory, &makePngDirectory)) {
        return 2;
    }
    int rawFile = -1;
    if (options.hasRaw && !OpenRawOutput(options.rawPath, &rawFile)) {
        return 2;
    }
    if (makePngDirectory && mkdir(options.pngDirectory.c_str(), 0777) != 0) {
        FailRenderFrames("cannot write to directory '%s': %s", options.pngDirectory.c_str(), strerror(errno));
        return 2;
    }

    MallocAllocator allocator;
    DemoRun run;
    // The separable table: the same words as the full one, without its 66 MB.
    if (CreateDemoRun(&run, &allocator, CreateCoreUpsampleOffsets) != RESULT_OK) {
        FailRenderFrames("out of memory");
        return 1;
    }
    Progress progress;
    progress.total = options.dump.size();
    clock_gettime(CLOCK_MONOTONIC, &progress.start);
    int status = options.quitFrame ? PrintQuitFrame(options, &run) : Render(options, &run, rawFile, &progress);
    DestroyDemoRun(&run);
    if (rawFile >= 0 && options.rawPath != "-" && close(rawFile) != 0 && status == 0) {
        FailRenderFrames("cannot write raw output '%s': %s", options.rawPath.c_str(), strerror(errno));
        status = 1;
    }
    return status;
}
