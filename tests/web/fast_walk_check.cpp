// The fast walks of a web module against the reference walk, in WebAssembly: the cases of the native fast-walk test.
//
// Built twice, as the page's two modules are: with the portable walk, and with -msimd128,
// where the SIMD walk is checked too. fast_walk_check.mjs runs each group of cases and
// prints the report of the first pixel that differs. Freestanding like the web entry: the
// web heap gives the memory, the module's own shared memory holds it.
#include "render/frame_core.h"
#include "tests/support/walk_cases.h"
#include "web/module/web_heap.h"

#if defined(__wasm_simd128__)
#include "render/ray_caster_simd128.h"
#endif

#define CHECK_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// The walks under test; CastRay (renderRow null) is tested on a sample of the pixels.
struct CheckedWalk {
    const char* name;
    RowRenderer renderRow;
};
constexpr CheckedWalk WALKS[] = {
    {"portable", RenderRowPortable},
#if defined(__wasm_simd128__)
    {"simd128", RenderRowSimd128},
#endif
    {"CastRay", nullptr},
};
constexpr int32_t WALK_COUNT = sizeof WALKS / sizeof *WALKS;

// The groups of cases, as fast_walk_check.mjs names them.
enum CaseGroup : int32_t { GROUP_DEMO_FRAMES, GROUP_GENERATED_WORLDS, GROUP_TIES, GROUP_COUNT };

// The first difference of a group, for the script to print. The case is told by up to
// three numbers: scene and clock of a demo frame; a trial's number; a tie camera's
// quarter of x, level and quarter of z.
struct CheckReport {
    int32_t found;
    int32_t walk; // index into WALKS
    int32_t caseNumbers[3];
    uint32_t column;
    uint32_t row;
    uint32_t word;
    uint32_t expected;
    int32_t casesCompared;
};

constinit static WebHeap heap;
constinit static CheckReport report = {};

// Every walk on one table against the reference walk; false (and the report filled) at
// the first pixel that differs.
static bool CompareCase(const VoxelWorld* world, const RayTable* table, int32_t a, int32_t b, int32_t c)
{
    uint64_t pixels = table->width * table->height;
    uint8_t* block = static_cast<uint8_t*>(heap.Allocate(4 * pixels + 4 * table->width + 1, 16, nullptr));
    if (!block) {
        __builtin_trap();
    }
    uint32_t* reference = reinterpret_cast<uint32_t*>(block);
    uint8_t* line = block + 4 * pixels;
    DrawReference(world, table, reference);
    bool same = true;
    for (int32_t walk = 0; walk < WALK_COUNT && same; ++walk) {
        PixelDifference difference = WALKS[walk].renderRow
                                         ? FirstDifference(world, table, WALKS[walk].renderRow, reference, line)
                                         : FirstCastRayDifference(world, table, reference);
        if (difference.found) {
            report = {1,
                      walk,
                      {a, b, c},
                      static_cast<uint32_t>(difference.column),
                      static_cast<uint32_t>(difference.row),
                      difference.word,
                      difference.expected,
                      report.casesCompared};
            same = false;
        }
    }
    heap.Free(block, 4 * pixels + 4 * table->width + 1);
    ++report.casesCompared;
    return same;
}

static void CheckDemoFrames()
{
    int32_t scenesSeen[3] = {};
    for (const WalkRun& run : WALK_DEMO_RUNS) {
        ResetTimeline(); // from its start, as a new process has it
        FrameCore core = {};
        CameraState camera = {};
        if (CreateFrameCore(&core, &heap, &camera, CreateCoreUpsampleOffsets) != RESULT_OK) {
            __builtin_trap();
        }
        BandJob bands[BAND_COUNT];
        for (uint64_t k = 0; k < run.count; ++k) {
            PrepareCoreBands(&core, run.frames[k].elapsedMicroseconds, bands);
            if (run.frames[k].compare) {
                ++scenesSeen[sceneIndex];
                if (!CompareCase(core.world, core.rayTable, sceneIndex, demoClock, 0)) {
                    return;
                }
            }
        }
        DestroyFrameCore(&core);
        heap.Reset();
    }
    for (int32_t scene = 0; scene < 3; ++scene) {
        if (scenesSeen[scene] != WALK_FRAMES_PER_SCENE[scene]) {
            __builtin_trap(); // the runs no longer reach the scenes they were made for
        }
    }
}

static void CheckGeneratedWorlds()
{
    VoxelWorld* world = nullptr;
    if (CreateWorld(&world, &heap) != RESULT_OK) {
        __builtin_trap();
    }
    RayTable table = {};
    table.directions = static_cast<Vec3*>(heap.Allocate(sizeof(Vec3) * WALK_TRIAL_WIDTH * WALK_TRIAL_HEIGHT, 16, nullptr));
    if (!table.directions) {
        __builtin_trap();
    }
    WalkRandom random = {WALK_TRIALS_SEED};
    for (int32_t trial = 0; trial < WALK_TRIAL_COUNT; ++trial) {
        SetUpWalkTrial(world, &table, &random);
        if (!CompareCase(world, &table, trial, 0, 0)) {
            return;
        }
    }
}

static void CheckTies()
{
    VoxelWorld* world = nullptr;
    if (CreateWorld(&world, &heap) != RESULT_OK) {
        __builtin_trap();
    }
    BuildWalkTieWorld(world);
    RayTable table = {};
    table.directions = static_cast<Vec3*>(heap.Allocate(sizeof(Vec3) * WALK_TIE_WIDTH * WALK_TIE_HEIGHT, 16, nullptr));
    if (!table.directions) {
        __builtin_trap();
    }
    SetUpWalkTieTable(&table);
    for (Fixed quarterX = 0; quarterX < WALK_TIE_QUARTERS; ++quarterX) {
        for (Fixed quarterZ = 0; quarterZ < WALK_TIE_QUARTERS; ++quarterZ) {
            for (int32_t level : WALK_TIE_LEVELS) {
                table.position = WalkTieCamera(quarterX, level, quarterZ);
                if (!CompareCase(world, &table, quarterX, level, quarterZ)) {
                    return;
                }
            }
        }
    }
}

CHECK_EXPORT(check_walk_count) int32_t check_walk_count()
{
    return WALK_COUNT;
}

// The walk's name, a zero-terminated ASCII text.
CHECK_EXPORT(check_walk_name) const char* check_walk_name(int32_t walk)
{
    return walk >= 0 && walk < WALK_COUNT ? WALKS[walk].name : "";
}

// The index of the walk FastestRowRenderer gives, -1 for one not listed.
CHECK_EXPORT(check_fastest_walk) int32_t check_fastest_walk()
{
    RowRenderer fastest = FastestRowRenderer();
    for (int32_t walk = 0; walk < WALK_COUNT; ++walk) {
        if (WALKS[walk].renderRow == fastest) {
            return walk;
        }
    }
    return -1;
}

CHECK_EXPORT(check_group_count) int32_t check_group_count()
{
    return GROUP_COUNT;
}

// Every case of one group through every walk; the report of the run, which stops at the
// first difference.
CHECK_EXPORT(check_run_group) const CheckReport* check_run_group(int32_t group)
{
    report = {};
    heap.Reset();
    switch (group) {
    case GROUP_DEMO_FRAMES: CheckDemoFrames(); break;
    case GROUP_GENERATED_WORLDS: CheckGeneratedWorlds(); break;
    case GROUP_TIES: CheckTies(); break;
    default: __builtin_trap();
    }
    heap.Reset();
    return &report;
}
