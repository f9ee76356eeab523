// The facts of the module that JavaScript relies on, taken from the headers they are declared
// in: the build reads them from the module and writes them to the page's build_facts.js
// (cmake/write_build_facts.mjs), and a test compares that file with the module it sits beside.
//
//   holbrix_fact_count()       how many facts there are
//   holbrix_fact_name(i)       fact i's JavaScript name, NUL-terminated; "GROUP.key" puts it
//                              in build_facts.js's object GROUP
//   holbrix_fact_value(i)      its value
//   holbrix_fact_note(i)       the comment written above it, or 0 for none
#include "render/frame_pacing.h"
#include "render/frame_sizes.h"
#include "web/module/frame_jobs.h"
#include "web/module/misuse_codes.h"
#include "web/module/test_words.h"
#include "web/module/web_memory.h"

#include <stddef.h>

// Publishes a constant table of named numbers through four exported functions, so that a reader
// outside the module can learn its sizes, codes and record layouts. The reader asks for the count,
// then fetches name, value and note for each index from 0 up to one below it. The macros take the
// values from the C++ constants and records themselves, so a changed code or a moved field reaches
// the table with the next build. Nothing is written at run time, so the calls need no setup and
// may come in any order.
#define HOLBRIX_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// One row of the table. The strings are literals, so their pointers hold for the module's whole
// life.
struct ModuleFact {
    const char* name;
    // Each value is cast to 32 signed bits, so a new fact has to fit that range to arrive
    // unchanged.
    int32_t value;
    // Null when the row has none; in a group only the first row carries a note, which speaks for
    // the whole group.
    const char* note;
};

// Each fact named by what it is in C++, so that no name or value is written twice.
#define FACT(name, note) {#name, static_cast<int32_t>(name), note}
// Adjacent literals join into one string, so the group MISUSE_CODES with MISUSE_NO_RUN gives the
// name "MISUSE_CODES.MISUSE_NO_RUN" and the value -101.
#define GROUP_FACT(group, name, note) {#group "." #name, static_cast<int32_t>(name), note}
// A record's field (a field of a nested record too, as "inner.field"): its byte offset, and its
// length in 32-bit words.
#define FIELD_OFFSET(group, record, field, note) {#group "." #field, static_cast<int32_t>(offsetof(record, field)), note}
// sizeof does not evaluate its operand, so the null pointer only supplies the field's type and is
// not followed. A single uint32_t gives 4 / 4 = 1, an array its element count.
#define FIELD_WORDS(group, record, field, note) \
    {#group "." #field, static_cast<int32_t>(sizeof(static_cast<record*>(nullptr)->field) / sizeof(uint32_t)), note}

// FIELD_WORDS divides by the size of a word and would drop a remainder, so the record is held to
// whole words.
static_assert(sizeof(FrameJobs) % sizeof(uint32_t) == 0, "the frame jobs' record is whole words");

// A row's position is its index, so inserting one shifts those after it; readers should find facts
// by name. A new FrameJobs field needs a row in both FRAME_JOBS_OFFSETS and FRAME_JOBS_WORDS, as
// nothing here checks that the list is complete.
constexpr ModuleFact MODULE_FACTS[] = {
    {"MEMORY_INITIAL_PAGES", static_cast<int32_t>(MEMORY_INITIAL_PAGES),
     "The shared memory the modules were linked for, in pages of WASM_PAGE_SIZE bytes (web/module/web_memory.h)."},
    {"MEMORY_MAXIMUM_PAGES", static_cast<int32_t>(MEMORY_MAXIMUM_PAGES), nullptr},
    FACT(WASM_PAGE_SIZE, nullptr),
    {"STACK_BYTES", static_cast<int32_t>(STACK_SIZE), "Bytes of each thread's stack."},
    {"CANVAS_WIDTH", static_cast<int32_t>(OUTPUT_LAYOUT.width),
     "The canvas's size, the output image's (render/frame_sizes.h)."},
    {"CANVAS_HEIGHT", static_cast<int32_t>(OUTPUT_LAYOUT.height), nullptr},

    GROUP_FACT(MISUSE_CODES, MISUSE_NO_RUN,
               "What an export called out of turn answers (web/module/misuse_codes.h)."),
    GROUP_FACT(MISUSE_CODES, MISUSE_FRAME_IN_FLIGHT, nullptr),
    GROUP_FACT(MISUSE_CODES, MISUSE_NO_FRAME, nullptr),
    GROUP_FACT(MISUSE_CODES, MISUSE_WORKER_INDEX, nullptr),
    GROUP_FACT(MISUSE_CODES, MISUSE_SESSION, nullptr),
    GROUP_FACT(MISUSE_CODES, MISUSE_STATE, nullptr),

    FACT(FRAME_FINISHED, "What holbrix_frame_step answers besides the output rows finished (web/module/frame_jobs.h)."),
    FACT(FRAME_WAITING, nullptr),

    FACT(APP_STATE_ACTIVE,
         "The run's states that pace frames (render/frame_pacing.h, AppState), for holbrix_frame_wait_ms."),
    FACT(APP_STATE_BACKGROUND, nullptr),
    FACT(APP_STATE_SUSPENDED, nullptr),

    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, session,
                 "The frame jobs' words (web/module/frame_jobs.h, FrameJobs): each field's byte offset in the record."),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, workers, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, frame, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, inFlight, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, bandNext, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, stripNext, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, out, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, bandsDrawn, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, stripsHandedOn, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, pageStrip, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, partsDrawn, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, stripsFinished, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, test.bandsAtStripStart, nullptr),
    FIELD_OFFSET(FRAME_JOBS_OFFSETS, FrameJobs, test.workerStacks, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, session, "Each FrameJobs field's length in 32-bit words."),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, workers, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, frame, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, inFlight, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, bandNext, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, stripNext, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, out, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, bandsDrawn, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, stripsHandedOn, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, pageStrip, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, partsDrawn, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, stripsFinished, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, test.bandsAtStripStart, nullptr),
    FIELD_WORDS(FRAME_JOBS_WORDS, FrameJobs, test.workerStacks, nullptr),
    {"FRAME_JOBS_BYTES", static_cast<int32_t>(sizeof(FrameJobs)), "The whole record's bytes."},

    FIELD_OFFSET(TEST_WORDS_OFFSETS, TestWords, frameJobs,
                 "The record holbrix_test_words points at (web/module/test_words.h, TestWords): each "
                 "field's byte offset."),
    FIELD_OFFSET(TEST_WORDS_OFFSETS, TestWords, heapBase, nullptr),
    FIELD_OFFSET(TEST_WORDS_OFFSETS, TestWords, estimatedDataEnd, nullptr),
    FIELD_OFFSET(TEST_WORDS_OFFSETS, TestWords, heapPeak, nullptr),
    FIELD_OFFSET(TEST_WORDS_OFFSETS, TestWords, estimatedHeapPeak, nullptr),
    {"TEST_WORDS_BYTES", static_cast<int32_t>(sizeof(TestWords)), nullptr},
};

// Derived from the array, so added rows are counted by themselves; it is also the bound the three
// lookups below check against.
constexpr int32_t MODULE_FACT_COUNT = static_cast<int32_t>(sizeof(MODULE_FACTS) / sizeof(MODULE_FACTS[0]));

// The export_name attribute fixes the name seen from JavaScript and makes the linker keep the
// function though no C++ code calls it.
HOLBRIX_EXPORT(holbrix_fact_count) int32_t holbrix_fact_count()
{
    return MODULE_FACT_COUNT;
}

// The pointer reaches JavaScript as a plain address in the module's memory; the caller reads up to
// the NUL and has nothing to free.
HOLBRIX_EXPORT(holbrix_fact_name) const char* holbrix_fact_name(int32_t index)
{
    // The index is signed, so both ends are tested: -1 and MODULE_FACT_COUNT each give null.
    return index >= 0 && index < MODULE_FACT_COUNT ? MODULE_FACTS[index].name : nullptr;
}

HOLBRIX_EXPORT(holbrix_fact_value) int32_t holbrix_fact_value(int32_t index)
{
    // The 0 for a bad index is also a real value, such as the offset of `session`, the first field
    // of FrameJobs. Callers must bound the index by the count, not by this answer.
    return index >= 0 && index < MODULE_FACT_COUNT ? MODULE_FACTS[index].value : 0;
}

HOLBRIX_EXPORT(holbrix_fact_note) const char* holbrix_fact_note(int32_t index)
{
    // Null means either a row without a note or an index out of range, so it cannot serve to find
    // the table's end.
    return index >= 0 && index < MODULE_FACT_COUNT ? MODULE_FACTS[index].note : nullptr;
}
