/*
 * Turns command-line words into a DaemonOptions and, once a Cable exists, turns the fault settings
 * into calls on that cable. ParseDaemonOptions walks the words and hands each KEY=VALUE to
 * ApplySetting, which writes properties into the config of one or both ends but only queues fault
 * keys, because there is no cable yet to apply them to. ParseFaultOptions sends fault keys down
 * the same path for a cable that already runs, and ApplyFaults carries out either list. Parsing
 * stops at the first bad word and returns false with a text in *error.
 */
#include "cable/cable_options.h"

#include <charconv>

namespace halvex::cable {
namespace {

// Takes decimal, or hexadecimal after 0x or 0X, and succeeds only if the whole text is used up:
// 0x1F gives 31 and 010 gives 10, while 12k, -1, a bare 0x and numbers above 32 bits fail. A
// failure can still leave a number behind (12k stores 12), so look at the result before *value.
bool ParseNumber(const std::string& text, uint32_t* value) {
  int base = 10;
  const char* begin = text.c_str();
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    begin += 2;
  }
  const char* end = text.c_str() + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, *value, base);
  return ec == std::errc() && ptr == end && begin != end;
}

// Each key here needs its branch in ApplyFaults; without one it would be parsed and queued but
// change nothing.
const char* const kFaultKeys[] = {"corrupt-reads",  "duplicate-reads", "unit-delay-ms",  "busy-writes",
                                  "refuse-writes",  "resend-writes",   "confirm-writes", "timeout-reads",
                                  "timeout-writes", "short-reads",     "resend-polls",   "confirm-polls",
                                  "delay-writes"};

bool IsFaultKey(const std::string& key) {
  for (const char* k : kFaultKeys) {
    if (key == k) return true;
  }
  return false;
}

// The serial is handled before number parsing because it is free text. Number fields are assigned
// before the range result is returned, so units=258 stores 2 and still returns false: the config
// is fit for use only after true.
bool ApplyEndSetting(EndConfig& end, const std::string& key, const std::string& text, std::string* error) {
  if (key == "serial") {
    if (text.size() != 16) {
      *error = "serial must have 16 characters";
      return false;
    }
    end.serial = text;
    return true;
  }
  // Only the exact texts 0 and 1 are taken here; other values fall through and end in an error.
  if (key == "generic-vendor" && (text == "0" || text == "1")) {
    end.generic_vendor = text == "1";
    return true;
  }
  uint32_t v = 0;
  if (!ParseNumber(text, &v)) {
    *error = "not a number: " + key + "=" + text;
    return false;
  }
  bool ok = true;
  if (key == "units") {
    ok = v == 1 || v == 2;
    end.unit_count = static_cast<uint8_t>(v);
  } else if (key == "generation") {
    ok = SetGeneration(end, static_cast<int>(v));
  } else if (key == "storage-mode") {
    ok = v <= 2;
    end.storage_mode = static_cast<uint8_t>(v);
  } else if (key == "disk-kib") {
    // Zero is refused because DiskLastLba computes disk_kib * 2 - 1, which would wrap round to
    // 0xFFFFFFFF.
    ok = v >= 1 && v <= 1024 * 1024;
    end.disk_kib = v;
  } else if (key == "cdrom-last-lba") {
    // Keeps the disc size in KiB within 32 bits: the largest value accepted, 1073741822, gives
    // (1073741822 + 1) * 2 = 2147483646 in CdromKib.
    ok = v < 0x7FFFFFFF / 2;
    end.cdrom_last_lba = v;
  } else if (key == "usb2") {
    ok = v <= 1;
    end.usb2 = v == 1;
  } else if (key == "peer-side") {
    ok = v == 1 || v == 2;
    end.peer_side = static_cast<uint8_t>(v);
  } else if (key == "vid" || key == "pid") {
    ok = v <= 0xFFFF;
    (key == "vid" ? end.vid : end.pid) = static_cast<uint16_t>(v);
  } else {
    *error = "unknown setting: " + key;
    return false;
  }
  if (!ok) *error = "value out of range: " + key + "=" + text;
  return ok;
}

// `end` is 0 or 1, or -1 for both. A fault for both ends becomes two entries, so corrupt-reads=3
// with -1 queues a count of 3 for end 0 and another 3 for end 1. The split is at the first '=', so
// a serial may itself contain that character.
bool ApplySetting(DaemonOptions* options, int end, const std::string& assignment, std::string* error) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) {
    *error = "expected KEY=VALUE: " + assignment;
    return false;
  }
  std::string key = assignment.substr(0, eq);
  std::string value = assignment.substr(eq + 1);
  for (int i = 0; i < 2; ++i) {
    if (end != -1 && end != i) continue;
    if (IsFaultKey(key)) {
      uint32_t v = 0;
      if (!ParseNumber(value, &v)) {
        *error = "not a number: " + assignment;
        return false;
      }
      options->faults.push_back(FaultSetting{i, key, v});
    } else if (!ApplyEndSetting(options->config.ends[i], key, value, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Options take effect in the order given: --set units=2 followed by --set-a units=1 leaves end 0
// with one unit and end 1 with two, while the other order gives both two. Fault settings add up
// instead of replacing each other. On false, *options keeps whatever came before the bad word.
bool ParseDaemonOptions(const std::vector<std::string>& args, DaemonOptions* options, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // The only option without a value, so it is handled before the next word is consumed. After
    // other names the next word is the value, even if it starts with dashes.
    if (name == "--cost") {
      options->config.cost.enabled = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      *error = "missing value after " + name;
      return false;
    }
    const std::string& value = args[++i];
    uint32_t number = 0;
    // Parsed for each option with a value but tested only by the numeric ones; a bad or
    // out-of-range number then matches no branch and reaches the final error.
    bool numeric = ParseNumber(value, &number);
    if (name == "--a" || name == "--b") {
      options->addresses[name == "--a" ? 0 : 1] = value;
    } else if (name == "--trace") {
      options->trace_file = value;
    } else if (name == "--faults-file") {
      options->faults_file = value;
    } else if (name == "--set" || name == "--set-a" || name == "--set-b") {
      int end = name == "--set" ? -1 : (name == "--set-a" ? 0 : 1);
      if (!ApplySetting(options, end, value, error)) return false;
    } else if (name == "--ap-timeout-ms" && numeric) {
      options->config.ap_timeout_ms = number;
      options->config.ap_timeout_fixed = true;
    } else if (name == "--packet-size" && numeric && number <= 0xFFFF) {
      options->config.packet_size = static_cast<uint16_t>(number);
    } else if (name == "--store-units" && numeric && number >= 1) {
      options->config.store_units = number;
    } else if (name == "--cost-latency-us" && numeric) {
      options->config.cost.latency_us = number;
    } else if (name == "--cost-bytes-per-second" && numeric) {
      options->config.cost.bytes_per_second = number;
    } else {
      *error = "unknown option or bad value: " + name + " " + value;
      return false;
    }
  }
  if (options->addresses[0].empty() || options->addresses[1].empty()) {
    *error = "both --a and --b are needed";
    return false;
  }
  return true;
}

bool ParseFaultOptions(const std::vector<std::string>& args, std::vector<FaultSetting>* faults,
                       std::string* error) {
  // Parsing into a scratch object means *faults gains either all the new settings or none.
  DaemonOptions parsed;
  for (size_t i = 0; i < args.size(); i += 2) {
    const std::string& name = args[i];
    if (name != "--set" && name != "--set-a" && name != "--set-b") {
      *error = "only --set, --set-a and --set-b: " + name;
      return false;
    }
    if (i + 1 >= args.size()) {
      *error = "missing value after " + name;
      return false;
    }
    const std::string& assignment = args[i + 1];
    // ApplySetting would accept a property such as units=1 and store it in the scratch config,
    // where it would be lost, so it is refused here. A fault key without '=' passes this test and
    // fails in ApplySetting.
    if (!IsFaultKey(assignment.substr(0, assignment.find('=')))) {
      *error = "not a fault: " + assignment;
      return false;
    }
    if (!ApplySetting(&parsed, name == "--set" ? -1 : (name == "--set-a" ? 0 : 1), assignment, error))
      return false;
  }
  faults->insert(faults->end(), parsed.faults.begin(), parsed.faults.end());
  return true;
}

// The value is a count for the keys that pass n, but a time in milliseconds for unit-delay-ms and
// delay-writes, which use f.value.
void ApplyFaults(Cable& cable, const std::vector<FaultSetting>& faults) {
  for (const FaultSetting& f : faults) {
    int n = static_cast<int>(f.value);
    if (f.key == "corrupt-reads") cable.CorruptNextReads(f.end, n);
    if (f.key == "duplicate-reads") cable.DuplicateNextReads(f.end, n);
    if (f.key == "unit-delay-ms") cable.SetUnitDelay(f.end, f.value);
    if (f.key == "busy-writes")
      cable.InjectFault(f.end, CommandClass::kWritePacket, {FaultKind::kSense, sense::kBusy}, n);
    if (f.key == "refuse-writes") {
      cable.InjectFault(f.end, CommandClass::kWritePacket, {FaultKind::kSense, sense::kRefused}, n);
    }
    if (f.key == "resend-writes") {
      cable.InjectFault(f.end, CommandClass::kWritePacket, {FaultKind::kSense, sense::kResend}, n);
    }
    if (f.key == "confirm-writes") {
      cable.InjectFault(f.end, CommandClass::kWritePacket, {FaultKind::kSense, sense::kConfirm}, n);
    }
    if (f.key == "timeout-reads")
      cable.InjectFault(f.end, CommandClass::kReadPacket, {FaultKind::kTimeout}, n);
    if (f.key == "timeout-writes")
      cable.InjectFault(f.end, CommandClass::kWritePacket, {FaultKind::kTimeout}, n);
    // Uses the default short_length of 65024, which leaves a 65536-byte unit one 512-byte sector
    // short.
    if (f.key == "short-reads")
      cable.InjectFault(f.end, CommandClass::kReadPacket, {FaultKind::kShortRead}, n);
    if (f.key == "delay-writes") {
      Fault delay{FaultKind::kDelay};
      delay.delay_ms = f.value;
      cable.InjectFault(f.end, CommandClass::kWritePacket, delay);
    }
    // These two force the reply to a status poll, whereas resend-writes and confirm-writes put a
    // sense code on the packet write itself.
    if (f.key == "resend-polls") cable.ForcePollReply(f.end, wire::PollReplyKind::kResend, n);
    if (f.key == "confirm-polls") cable.ForcePollReply(f.end, wire::PollReplyKind::kLastUnitTaken, n);
  }
}

// Plain text that nothing ties to the parser: a new key, range or default has to be changed here
// as well.
std::string DaemonUsage() {
  return "usage: halvex-cable --a ADDRESS --b ADDRESS [--trace FILE] [--ap-timeout-ms N] [options]\n"
         "  ADDRESS: a Unix-domain socket path or tcp:127.0.0.1:PORT (PORT 0: any free port)\n"
         "  --trace FILE             one line per command and Open.bin operation\n"
         "  --faults-file FILE       at each SIGUSR1, applies the faults FILE holds (--set, --set-a,\n"
         "                           --set-b with the fault keys below) and prints \"faults applied\"\n"
         "  --ap-timeout-ms N        an end whose host has not polled for N ms is absent; fixed, whatever\n"
         "                           the hosts set (without it: 10000 until a host sets its own)\n"
         "  --packet-size N          packet-size setting until a host sets one (default 64)\n"
         "  --store-units N          transfer units the cable holds per direction (default 512)\n"
         "  --cost                   USB 2.0 cost model on: per-command latency and bulk bandwidth\n"
         "  --cost-latency-us N      (default 250)    --cost-bytes-per-second N (default 35000000)\n"
         "  --set KEY=VALUE          a knob for both ends; --set-a / --set-b for one end\n"
         "    units=1|2  generation=0|1|2  storage-mode=0|1|2  generic-vendor=0|1  serial=16CHARS\n"
         "    disk-kib=N  cdrom-last-lba=N  usb2=0|1  peer-side=1|2  vid=N  pid=N\n"
         "    faults, for the next N commands: corrupt-reads duplicate-reads busy-writes refuse-writes\n"
         "    resend-writes confirm-writes timeout-reads timeout-writes short-reads resend-polls\n"
         "    confirm-polls; unit-delay-ms=N delays the units an end writes; delay-writes=N holds the\n"
         "    next packet write (pass-through) N ms before the cable takes it\n";
}

}  // namespace halvex::cable
