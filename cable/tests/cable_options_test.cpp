/*
 * Feeds command lines to the daemon's option parser and follows accepted settings into a working
 * cable. Parsing yields a configuration, which the cable is built from, and a separate list of
 * faults, which ApplyFaults injects once the cable exists. Refused command lines must return false
 * and leave an error text.
 */
#include "cable/cable_options.h"

#include <gtest/gtest.h>

#include <thread>

#include "cable/tests/cable_fixture.h"

namespace halvex::cable::testing {
namespace {

TEST(CableOptions, KnobsReachTheConfigAndTheCable) {
  DaemonOptions o;
  std::string error;
  ASSERT_TRUE(ParseDaemonOptions({"--a",
                                  "/tmp/a.sock",
                                  "--b",
                                  "tcp:127.0.0.1:0",
                                  "--trace",
                                  "t.txt",
                                  "--ap-timeout-ms",
                                  "300",
                                  "--set",
                                  "generation=2",
                                  "--set-a",
                                  "units=1",
                                  "--set-b",
                                  "storage-mode=0",
                                  "--set-b",
                                  "generic-vendor=1",
                                  "--cost",
                                  "--set-a",
                                  "busy-writes=2",
                                  "--set",
                                  "resend-polls=1",
                                  "--set-b",
                                  "delay-writes=250"},
                                 &o, &error))
      << error;
  EXPECT_EQ(o.addresses[0], "/tmp/a.sock");
  EXPECT_EQ(o.trace_file, "t.txt");
  EXPECT_TRUE(o.config.ap_timeout_fixed);
  // --set reaches both ends, while --set-a and --set-b reach one, so only end 0 has a single unit
  // below.
  EXPECT_EQ(o.config.ends[0].chip_numbers, kGeneration2Numbers);
  EXPECT_EQ(o.config.ends[1].chip_numbers, kGeneration2Numbers);
  EXPECT_EQ(o.config.ends[0].unit_count, 1);
  EXPECT_EQ(o.config.ends[1].unit_count, 2);
  EXPECT_EQ(o.config.ends[1].storage_mode, 0);
  EXPECT_TRUE(o.config.ends[1].generic_vendor);
  EXPECT_TRUE(o.config.cost.enabled);

  CableFixture f(o.config);
  ApplyFaults(f.cable, o.faults);
  f.BothPoll();  // the forced resend reply of each end is used up here
  // busy-writes=2 makes exactly two writes fail; the third is stored.
  EXPECT_EQ(SenseCode(f.WriteUnit(0, MakeUnit(0, 0))), 0x098700u);
  EXPECT_EQ(SenseCode(f.WriteUnit(0, MakeUnit(0, 0))), 0x098700u);
  EXPECT_EQ(f.WriteUnit(0, MakeUnit(0, 0)).scsi_status, 0);

  // delay-writes=250 blocks the caller, so the write runs on its own thread. The clock moves only
  // after the write is held.
  std::thread held([&] { EXPECT_EQ(f.WriteUnit(1, MakeUnit(0, 0)).scsi_status, 0); });
  while (f.cable.HeldCommands(1) == 0) std::this_thread::yield();
  f.clock.Advance(250);
  held.join();

  // The fixed AP time-out holds whatever a host sets.
  f.None(1, Vendor({0xD8, 0x01, 0x04, 0x07, 0xD0}));
  // The host's value of 2000 x 5 ms would be 10000 ms. It is stored and can be read back, but the
  // fixed 300 ms stays in force.
  EXPECT_EQ(f.cable.ApTimeoutMs(1), 300u);
  EXPECT_EQ(f.cable.Parameter(1, 4), 2000);
  // One millisecond past the limit, since silence of exactly 300 ms would still count as present.
  f.clock.Advance(301);
  EXPECT_EQ(f.Poll(0)[0], 0);
}

TEST(CableOptions, BadCommandLinesAreRefused) {
  // Each line has one fault: a missing --b, a value out of range or malformed, an unknown name, or
  // an absent value.
  const std::vector<std::vector<std::string>> bad = {
      {"--a", "x"},
      {"--a", "x", "--b", "y", "--set", "generation=3"},
      {"--a", "x", "--b", "y", "--set", "units=3"},
      {"--a", "x", "--b", "y", "--set", "serial=short"},
      {"--a", "x", "--b", "y", "--set", "colour=blue"},
      {"--a", "x", "--b", "y", "--set", "units"},
      {"--a", "x", "--b", "y", "--ap-timeout-ms", "soon"},
      {"--a", "x", "--b", "y", "--trace"},
  };
  for (const auto& args : bad) {
    // Fresh for each line, so an error left by one case cannot satisfy the check of the next.
    DaemonOptions o;
    std::string error;
    EXPECT_FALSE(ParseDaemonOptions(args, &o, &error)) << args.back();
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace halvex::cable::testing
