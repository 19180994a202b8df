// Harness code that is no part of what is fuzzed (fakes, checks, input decoding) is left out of the
// coverage the fuzzer steers by: its loops then cost no feature bookkeeping per run and add no
// features of their own. The sanitizers still check it.
#pragma once

#define HALVEX_NOT_FUZZED __attribute__((no_sanitize("coverage")))
