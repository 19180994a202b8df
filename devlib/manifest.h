// Where the disc image of the cable's CD-ROM unit comes from: the optional manifest "QuboManifest.xml"
// beside the library names it; without a usable manifest it is "Tavrin.ISO" beside the host program.
#pragma once

#include <string>

#include "devlib/xml_error_state.h"
#include "devlib/xml_message.h"
#include "platform/files.h"
#include "platform/process.h"

namespace halvex::devlib {

inline constexpr char kManifestFileName[] = "QuboManifest.xml";
inline constexpr char kDefaultIsoFileName[] = "Tavrin.ISO";
inline constexpr char kManifestHostAppKey[] = "CustomSetup/HostAutoStartedApp";
inline constexpr char kManifestIsoKey[] = "CustomSetup/ClientISOFilePath";

// The folder part of a module's full name: one trailing "\" ignored, cut before the last "\"; the whole
// name when it holds no "\", empty when its only "\" comes first.
std::string ModuleFolder(std::string module_path);

struct ManifestSettings {
  bool usable = false;        // at least one of the two paths names an existing file or folder
  std::string host_app_path;  // empty unless it exists
  std::string iso_path;       // empty unless it exists
};

// Reads the manifest afresh on every call; nothing is cached.
class ManifestReader {
 public:
  ManifestReader(platform::Files& files, platform::Process& process, XmlErrorState& errors)
      : files_(files), process_(process), manifest_(errors) {}

  // 1 when the manifest exists and its document holds an element; the document is kept for
  // GetValue until the next call.
  int LoadManifest();
  ManifestSettings ReadManifestSettings();
  // The disc image to serve; empty when the manifest is usable but names no existing image.
  std::string ResolveIsoPath();

 private:
  std::string ExistingPath(const std::string& value, const std::string& library_folder);

  platform::Files& files_;
  platform::Process& process_;
  XmlMessage manifest_;
};

}  // namespace halvex::devlib
