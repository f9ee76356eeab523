// One-thread throughput of the ray walks (fastest, portable, reference) and the upsampler; set-up.
//
//   build/host-release/bench/render_bench
#include "bench/stream_bytes.h"
#include "render/demo_run.h"
#include "tools/malloc_allocator.h"

#include <benchmark/benchmark.h>

#include <stdio.h>

constexpr uint64_t RAYS_PER_FRAME = INTERNAL_WIDTH * INTERNAL_HEIGHT;

// The demo after 10 ms frames up to the first one whose clock passes `clock`, with that
// frame prepared and ready to draw, upsampled with the table's entries or its offsets.
struct SceneAt {
    MallocAllocator allocator;
    DemoRun run;

    explicit SceneAt(Fixed clock, CoreUpsampleBuilder buildUpsample = CreateCoreUpsampleTable)
    {
        if (CreateDemoRun(&run, &allocator, buildUpsample) != RESULT_OK) {
            return;
        }
        do {
            PrepareDemoFrame(&run, 10000);
        } while (demoClock <= clock);
    }
    ~SceneAt() { DestroyDemoRun(&run); }
};

// Per scene: its first frame, and one five seconds in.
constexpr Fixed MOMENTS[3][2] = {{0, 5 * FIXED_ONE},
                                  {SCENE_1_START, SCENE_1_START + 5 * FIXED_ONE},
                                  {SCENE_2_START, SCENE_2_START + 5 * FIXED_ONE}};

static bool SetUp(benchmark::State& state, const SceneAt& scene)
{
    if (!scene.run.core.world) {
        state.SkipWithError("out of memory");
        return false;
    }
    char label[64];
    snprintf(label, sizeof label, "scene %d at %.2f s", sceneIndex, demoClock / 65536.0);
    state.SetLabel(label);
    return true;
}

// The 32 bands of one frame one after another, as RenderBand draws them with `renderRow`
// (the fastest for this processor when null).
static void DrawBands(benchmark::State& state, RowRenderer renderRow)
{
    SceneAt scene(MOMENTS[state.range(0)][state.range(1)]);
    if (!SetUp(state, scene)) return;
    DemoRun& run = scene.run;
    BandJob(&bands)[BAND_COUNT] = run.bands; // as the scene's last frame prepared them
    for (BandJob& band : bands) {
        band.renderRow = renderRow ? renderRow : band.renderRow;
    }
    for (auto _ : state) {
        for (BandJob& band : bands) {
            RenderBand(&band);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * RAYS_PER_FRAME));
}
static void RenderBands(benchmark::State& state)
{
    DrawBands(state, nullptr);
}
BENCHMARK(RenderBands)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

static void RenderBandsPortable(benchmark::State& state)
{
    DrawBands(state, RenderRowPortable);
}
BENCHMARK(RenderBandsPortable)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The cell-by-cell walk that defines every pixel, over the same frames.
static void CastRayReferenceFrame(benchmark::State& state)
{
    SceneAt scene(MOMENTS[state.range(0)][state.range(1)]);
    if (!SetUp(state, scene)) return;
    const DemoRun& run = scene.run;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint64_t row = 0; row < INTERNAL_HEIGHT; ++row) {
            for (uint64_t column = 0; column < INTERNAL_WIDTH; ++column) {
                sum += CastRayReference(run.core.world, run.core.rayTable, column, row);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * RAYS_PER_FRAME));
}
BENCHMARK(CastRayReferenceFrame)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// Bytes per frame: the whole table, the internal frame and the output image.
static void UpsampleFrame(benchmark::State& state)
{
    SceneAt scene(MOMENTS[0][0]);
    if (!SetUp(state, scene)) return;
    DemoRun& run = scene.run;
    DrawDemoFrame(&run);
    for (auto _ : state) {
        Upsample(run.core.upsampleTable, run.core.frameBuffer, run.outputPixels);
        benchmark::ClobberMemory();
    }
    uint64_t tableBytes = OUTPUT_LAYOUT.width * OUTPUT_LAYOUT.height * sizeof(UpsampleEntry);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (tableBytes + FRAME_BUFFER_SIZE + OUTPUT_IMAGE_SIZE)));
    state.SetLabel("table + internal + output bytes");
}
BENCHMARK(UpsampleFrame)->Unit(benchmark::kMillisecond);

// The same words from the separable table, strip by strip as the web page's threads share
// them: only the internal frame and the output image are read and written.
static void UpsampleSeparableFrame(benchmark::State& state)
{
    SceneAt scene(MOMENTS[0][0], CreateCoreUpsampleOffsets);
    if (!SetUp(state, scene)) return;
    DemoRun& run = scene.run;
    DrawDemoFrame(&run);
    for (auto _ : state) {
        for (uint64_t strip = 0; strip < STRIP_COUNT; ++strip) {
            UpsampleCoreStrip(&run.core, run.outputPixels, strip);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (FRAME_BUFFER_SIZE + OUTPUT_IMAGE_SIZE)));
    state.SetLabel("internal + output bytes");
}
BENCHMARK(UpsampleSeparableFrame)->Unit(benchmark::kMillisecond);

// The same bytes streamed without the sums: Upsample's floor.
static void StreamUpsampleBytesFrame(benchmark::State& state)
{
    SceneAt scene(MOMENTS[0][0]);
    if (!SetUp(state, scene)) return;
    DemoRun& run = scene.run;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StreamUpsampleBytes(run.core.upsampleTable, run.core.frameBuffer, FRAME_BUFFER_SIZE,
                                                     run.outputPixels));
    }
    uint64_t tableBytes = OUTPUT_LAYOUT.width * OUTPUT_LAYOUT.height * sizeof(UpsampleEntry);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (tableBytes + FRAME_BUFFER_SIZE + OUTPUT_IMAGE_SIZE)));
    state.SetLabel("table + internal + output bytes");
}
BENCHMARK(StreamUpsampleBytesFrame)->Unit(benchmark::kMillisecond);

static void CreateWorldOnce(benchmark::State& state)
{
    MallocAllocator allocator;
    for (auto _ : state) {
        VoxelWorld* world = nullptr;
        if (CreateWorld(&world, &allocator) != RESULT_OK) {
            state.SkipWithError("out of memory");
            return;
        }
        DestroyWorld(world, &allocator);
    }
}
BENCHMARK(CreateWorldOnce)->Unit(benchmark::kMillisecond);

static void CreateRayTableOnce(benchmark::State& state)
{
    MallocAllocator allocator;
    for (auto _ : state) {
        RayTable* table = nullptr;
        if (CreateRayTable(&table, &allocator, RENDERER_FIELD_OF_VIEW) != RESULT_OK) {
            state.SkipWithError("out of memory");
            return;
        }
        DestroyRayTable(table, &allocator);
    }
}
BENCHMARK(CreateRayTableOnce)->Unit(benchmark::kMillisecond);

static void CreateUpsampleTableOnce(benchmark::State& state)
{
    MallocAllocator allocator;
    for (auto _ : state) {
        UpsampleTable* table = nullptr;
        if (CreateUpsampleTable(&table, &allocator, OUTPUT_LAYOUT, INTERNAL_LAYOUT) != RESULT_OK) {
            state.SkipWithError("out of memory");
            return;
        }
        DestroyUpsampleTable(table, &allocator);
    }
}
BENCHMARK(CreateUpsampleTableOnce)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
