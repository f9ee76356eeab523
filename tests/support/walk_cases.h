// The cases on which the fast walks meet the reference walk: generated worlds, ties, demo frames.
//
// Natively (tests/render/fast_walk_test.cpp) and in WebAssembly (tests/web/fast_walk_check.cpp)
// alike, so nothing here needs a C++ library.
#pragma once

#include "render/camera.h"
#include "render/ray_caster.h"

// The first pixel where a row renderer (or CastRay) leaves the reference walk.
struct PixelDifference {
    bool found;
    uint64_t column;
    uint64_t row;
    uint32_t word;     // what the walk under test drew
    uint32_t expected; // what the reference walk gives
};

// CastRayReference of every pixel of the table, row by row.
inline void DrawReference(const VoxelWorld* world, const RayTable* table, uint32_t* reference)
{
    for (uint64_t row = 0; row < table->height; ++row) {
        for (uint64_t column = 0; column < table->width; ++column) {
            reference[row * table->width + column] = CastRayReference(world, table, column, row);
        }
    }
}

// Every row through `renderRow` into `line` (4 * width + 1 bytes: the row goes to its odd
// address, as the frame buffer promises only byte alignment) against `reference`.
inline PixelDifference FirstDifference(const VoxelWorld* world, const RayTable* table, RowRenderer renderRow,
                                       const uint32_t* reference, uint8_t* line)
{
    for (uint64_t row = 0; row < table->height; ++row) {
        renderRow(world, table, table->width, row, line + 1);
        for (uint64_t column = 0; column < table->width; ++column) {
            uint32_t word;
            __builtin_memcpy(&word, line + 1 + 4 * column, 4);
            uint32_t expected = reference[row * table->width + column];
            if (word != expected) {
                return {true, column, row, word, expected};
            }
        }
    }
    return {};
}

// CastRay on every third pixel of every seventh row against `reference`.
inline PixelDifference FirstCastRayDifference(const VoxelWorld* world, const RayTable* table, const uint32_t* reference)
{
    for (uint64_t row = 0; row < table->height; row += 7) {
        for (uint64_t column = 0; column < table->width; column += 3) {
            uint32_t word = CastRay(world, table, column, row);
            uint32_t expected = reference[row * table->width + column];
            if (word != expected) {
                return {true, column, row, word, expected};
            }
        }
    }
    return {};
}

// Frames along the timeline: each scene's first frame and later ones with the camera and
// light elsewhere; then a second run whose one long gap crosses both scene changes,
// building scene 1 on that frame and scene 2 on the next.
struct WalkFrame {
    uint64_t elapsedMicroseconds;
    bool compare;
};
struct WalkRun {
    const WalkFrame* frames;
    uint64_t count;
};
constexpr WalkFrame WALK_FIRST_RUN[] = {
    {10000, true}, {3700000, true}, {11280000, true}, {30000, true},  {6000000, true},
    {8950000, true}, {60000, true},  {9000000, true},  {10000000, true},
};
constexpr WalkFrame WALK_SECOND_RUN[] = {{14000000, false}, {17000000, true}, {10000, true}};
constexpr WalkRun WALK_DEMO_RUNS[] = {{WALK_FIRST_RUN, sizeof WALK_FIRST_RUN / sizeof *WALK_FIRST_RUN},
                                      {WALK_SECOND_RUN, sizeof WALK_SECOND_RUN / sizeof *WALK_SECOND_RUN}};
constexpr int32_t WALK_FRAMES_PER_SCENE[3] = {3, 4, 4}; // the compared frames of each scene

// A 64-bit generator for the generated worlds: the same cases on every run.
struct WalkRandom {
    uint64_t state;

    uint32_t Next()
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state >> 32);
    }
    int32_t Between(int32_t low, int32_t high) // both included
    {
        return low + static_cast<int32_t>(Next() % static_cast<uint32_t>(high - low + 1));
    }
    bool OneIn(uint32_t n) { return Next() % n == 0; }
};

// Fills the world with one of several kinds of terrain, some of which the demo never has.
inline void GenerateWalkWorld(VoxelWorld* world, WalkRandom* random)
{
    ClearCells(world);
    const uint32_t* colours = world->fullLayerColours;
    int32_t kind = random->Between(0, 6);
    for (int32_t x = 0; x < WORLD_SIZE; ++x) {
        for (int32_t y = 0; y < WORLD_SIZE; ++y) {
            int32_t height = random->Between(0, 15);
            for (int32_t z = 0; z < WORLD_SIZE; ++z) {
                bool solid = false;
                switch (kind) {
                case 0: solid = false; break;                            // empty
                case 1: solid = true; break;                             // full
                case 2: solid = z <= height; break;                      // height field
                case 3: solid = z >= 4 && z <= 4 + height && !random->OneIn(3); break; // holes, empty floor
                case 4: solid = random->OneIn(50); break;               // sparse, up to level 31
                case 5: solid = random->OneIn(2); break;                // dense
                case 6: solid = z == 20 && random->OneIn(4); break;     // one floating layer
                }
                if (solid) {
                    SetCell(world, x, y, z, &colours[(x + y + z) & 31]);
                }
            }
        }
    }
}

// A direction component of one of the kinds that take different paths in the walks.
inline Fixed WalkComponent(WalkRandom* random)
{
    switch (random->Between(0, 9)) {
    case 0: return 0;
    case 1: return random->Between(-1100, 1100); // too small for 32-bit distances, or just enough
    case 2: return random->Between(-20000, 20000);
    case 3: return random->Between(-300000, 300000); // beyond unit length
    default: return random->Between(-65536, 65536);
    }
}

// Generated trials: empty, full and floating worlds, rays that start inside terrain, rise,
// graze a level, run out of range during or right after the jump over the empty levels,
// or have components of 0, nearly 0 or beyond unit length; 43 columns leave a partial
// group. Start the generator at WALK_TRIALS_SEED.
constexpr uint64_t WALK_TRIALS_SEED = 12345;
constexpr int32_t WALK_TRIAL_COUNT = 400;
constexpr uint64_t WALK_TRIAL_WIDTH = 43;
constexpr uint64_t WALK_TRIAL_HEIGHT = 6;

// The next trial: a new world, and the table's directions (WALK_TRIAL_WIDTH x
// WALK_TRIAL_HEIGHT of them at table->directions), camera and light.
inline void SetUpWalkTrial(VoxelWorld* world, RayTable* table, WalkRandom* random)
{
    GenerateWalkWorld(world, random);
    table->width = WALK_TRIAL_WIDTH;
    table->height = WALK_TRIAL_HEIGHT;
    for (uint64_t k = 0; k < WALK_TRIAL_WIDTH * WALK_TRIAL_HEIGHT; ++k) {
        Vec3& d = table->directions[k];
        d = {WalkComponent(random), WalkComponent(random), WalkComponent(random)};
        if (random->OneIn(2)) {
            d = Normalize(d); // unit length, as the demo's are
        }
    }
    table->rotation = {FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE};
    if (random->OneIn(3)) {
        OrientCamera(table, static_cast<Fixed>(random->Next()));
    }
    bool anywhere = random->OneIn(4);
    table->position = {static_cast<Fixed>(random->Next()), static_cast<Fixed>(random->Next()),
                       anywhere ? static_cast<Fixed>(random->Next()) : random->Between(-40 * FIXED_ONE, 40 * FIXED_ONE)};
    world->lightDirection = {WalkComponent(random), WalkComponent(random), WalkComponent(random)};
}

// Ties inside the jump over the empty levels. Components of one magnitude, a multiple of
// 4096, so that 16 d is a whole number of quarter cells and every origin lies on the
// quarter-cell grid with the camera: x, y and z crossings then meet exactly, also at the
// distance where the jump ends, and the crossing counts land on exact multiples of tDelta.
// A jump that stops a crossing short is harmless (the walk takes it); one that takes a
// crossing of such a tie too many skips a cell, and only rays like these show it.
constexpr Fixed WALK_TIE_MAGNITUDES[] = {65536, 45056, 36864, 32768, 16384, 4096};
constexpr Fixed WALK_TIE_SIGNS[][3] = {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {1, 0, -1}, {0, -1, -1},
                                       {1, 1, 1},  {-1, 0, 1},  {1, 1, 0},   {0, 0, -1}};
constexpr uint64_t WALK_TIE_WIDTH = sizeof WALK_TIE_SIGNS / sizeof *WALK_TIE_SIGNS;
constexpr uint64_t WALK_TIE_HEIGHT = sizeof WALK_TIE_MAGNITUDES / sizeof *WALK_TIE_MAGNITUDES;

// Low columns of one to four levels, and a light under which x, y and z faces all differ.
inline void BuildWalkTieWorld(VoxelWorld* world)
{
    ClearCells(world);
    for (int32_t x = 0; x < WORLD_SIZE; ++x) {
        for (int32_t y = 0; y < WORLD_SIZE; ++y) {
            for (int32_t z = 0; z <= (x * 7 + y * 3) % 4; ++z) {
                SetCell(world, x, y, z, &world->dimLayerColours[(x + y) & 31]);
            }
        }
    }
    world->lightDirection = {10000, 20000, -40000};
}

// One row per magnitude, one column per sign, into WALK_TIE_WIDTH x WALK_TIE_HEIGHT
// directions at table->directions; the camera unturned.
inline void SetUpWalkTieTable(RayTable* table)
{
    table->width = WALK_TIE_WIDTH;
    table->height = WALK_TIE_HEIGHT;
    for (uint64_t row = 0; row < WALK_TIE_HEIGHT; ++row) {
        for (uint64_t column = 0; column < WALK_TIE_WIDTH; ++column) {
            const Fixed* sign = WALK_TIE_SIGNS[column];
            Fixed magnitude = WALK_TIE_MAGNITUDES[row];
            table->directions[row * WALK_TIE_WIDTH + column] = {sign[0] * magnitude, sign[1] * magnitude, sign[2] * magnitude};
        }
    }
    table->rotation = {FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE};
}

// The camera positions: a quarter cell of x (and y) from 0 to 3, a level of 10, 17 or 24,
// and a quarter cell above it from 0 to 3.
constexpr Fixed WALK_TIE_QUARTERS = 4;
constexpr int32_t WALK_TIE_LEVELS[] = {10, 17, 24};

inline Vec3 WalkTieCamera(Fixed quarterX, int32_t level, Fixed quarterZ)
{
    return {quarterX * FIXED_ONE / 4 + 3 * FIXED_ONE, quarterX * FIXED_ONE / 4, level * FIXED_ONE + quarterZ * FIXED_ONE / 4};
}
