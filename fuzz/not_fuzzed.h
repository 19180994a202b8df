// Harness code that is no part of what is fuzzed (fakes, checks, input decoding) is left out of the
// coverage the fuzzer steers by: its loops then cost no feature bookkeeping per run and add no
// features of their own. The sanitizers still check it. Tests that borrow a harness's fakes are built
// by compilers without the attribute.
#pragma once

#if defined(__clang__)
#define HALVEX_NOT_FUZZED __attribute__((no_sanitize("coverage")))
#else
#define HALVEX_NOT_FUZZED
#endif
