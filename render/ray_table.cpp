// The ray table: one block of record and directions, filled once for the field of view.
#include "render/ray_table.h"

// The record, then the directions: one block aligned for the record.
static void DescribeBlock(AllocationPart parts[2])
{
    parts[0] = {sizeof(RayTable), 8, nullptr};
    parts[1] = {RAY_TABLE_WIDTH * RAY_TABLE_HEIGHT * sizeof(Vec3), 4, nullptr};
}

uint64_t RayTableBlockSize()
{
    AllocationPart parts[2];
    DescribeBlock(parts);
    return AllocationPartsSize(parts, 2);
}

ResultCode CreateRayTable(RayTable** table, Allocator* allocator, Fixed fieldOfView)
{
    AllocationPart parts[2];
    DescribeBlock(parts);
    RayTable* created = static_cast<RayTable*>(AllocateParts(allocator, parts, 2));
    if (!created) {
        return RESULT_OUT_OF_MEMORY;
    }
    created->width = 0;
    created->height = 0;
    created->fieldOfView = 0;
    created->directions = nullptr;
    created->rotation = {FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE};
    created->position = {0, 0, 0};
    ResultCode result = FillRayTable(created, fieldOfView, static_cast<Vec3*>(parts[1].address));
    if (result != RESULT_OK) {
        allocator->Free(created, AllocationPartsSize(parts, 2));
        return result;
    }
    *table = created;
    return RESULT_OK;
}

void DestroyRayTable(RayTable* table, Allocator* allocator)
{
    allocator->Free(table, RayTableBlockSize());
}

ResultCode FillRayTable(RayTable* table, Fixed fieldOfView, Vec3* storage)
{
    // Forward component: the cotangent of half the field of view, so that the first and
    // the last column lie at the edges of the view. A view whose half-angle has a sine of 0
    // (a whole turn, for instance) has no cotangent and is refused like a zero one.
    Fixed half = fieldOfView >> 1;
    Fixed sine = FixedSin(half);
    if (fieldOfView == 0 || !storage || sine == 0) {
        return RESULT_INVALID_ARGUMENT;
    }
    Fixed cosine = FixedSin(WrapAdd(half, FIXED_HALF_PI));
    Fixed inverseSine = static_cast<Fixed>((int64_t(1) << 32) / sine);
    Fixed forward = static_cast<Fixed>((static_cast<int64_t>(inverseSine) * cosine) >> 16);

    table->width = RAY_TABLE_WIDTH;
    table->height = RAY_TABLE_HEIGHT;
    table->fieldOfView = fieldOfView;
    table->directions = storage;

    // x from -1 at the first column to +1 at the last, y from -h at the first row to +h at
    // the last, h = height / width (0.5625): 16.16 quotients, rounded down.
    constexpr uint64_t LAST_COLUMN = RAY_TABLE_WIDTH - 1;
    constexpr uint64_t LAST_ROW = RAY_TABLE_HEIGHT - 1;
    constexpr int64_t HALF_HEIGHT = FIXED_ONE * RAY_TABLE_HEIGHT / RAY_TABLE_WIDTH;
    static_assert(HALF_HEIGHT * RAY_TABLE_WIDTH == FIXED_ONE * RAY_TABLE_HEIGHT, "h is exact in 16.16");
    for (uint64_t row = 0; row < RAY_TABLE_HEIGHT; ++row) {
        Fixed y = static_cast<Fixed>(static_cast<int64_t>(2 * HALF_HEIGHT * row / LAST_ROW) - HALF_HEIGHT);
        for (uint64_t column = 0; column < RAY_TABLE_WIDTH; ++column) {
            Fixed x = static_cast<Fixed>(static_cast<int64_t>(2 * FIXED_ONE * column / LAST_COLUMN) - FIXED_ONE);
            storage[row * RAY_TABLE_WIDTH + column] = Normalize({x, y, forward});
        }
    }
    return RESULT_OK;
}
