// Feeds arbitrary bytes to the XML reader as a string and as a file, looks values up and parses the
// serialised result again. Files live in memory so the error-log path is exercised too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devlib/xml_message.h"
#include "fuzz/memory_files.h"

// Below 10 000 inputs a second by the work itself: three parses (string, file, the serialised text)
// and two serialisations, about 5 us an element under ASan, UBSan and coverage. A corpus of 280-byte
// inputs took 740 us an input (60 us without the sanitizers); nothing here waits or piles up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  halvex::devlib::XmlErrorState errors;
  halvex::devlib::XmlMessage message(errors);
  message.LoadString(input);
  std::string own_path = input.substr(0, std::min<size_t>(input.find('\n'), 32));
  for (const std::string& path : {std::string("x"), std::string("/KLYMSG/a/b[1]"), own_path}) {
    message.GetValue(path);
  }
  std::string serialised = message.ToString();

  halvex::fuzzing::MemoryFiles files;
  files.Open("C:\\in.xml", halvex::platform::OpenMode::kCreateAlways)->Append(input.data(), input.size());
  halvex::devlib::XmlMessage from_file(errors);
  from_file.LoadFile(files, "C:\\in.xml");
  from_file.GetValue(own_path);
  // Strings and files go through the same reader, so they must agree.
  if (!input.empty() && from_file.ToString() != serialised) __builtin_trap();

  halvex::devlib::XmlMessage again(errors);
  again.LoadString(serialised);
  return 0;
}
