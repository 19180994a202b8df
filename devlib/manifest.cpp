/*
 * Finds the path of the disc image from an optional XML file beside the library. ResolveIsoPath
 * calls ReadManifestSettings, which runs LoadManifest and then passes both configured paths
 * through ExistingPath. Every load clears and refills the one document the reader holds, so values
 * belong to the latest load.
 */
#include "devlib/manifest.h"

#include "devlib/xml_text.h"

namespace halvex::devlib {
namespace {

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

// A drive letter and colon after any leading white space.
bool IsAbsolutePath(const std::string& value) {
  // The size test below keeps rest[1] in range when a single character is left.
  std::string_view rest = value;
  size_t start = rest.find_first_not_of(" \t\r\n\v\f");
  if (start == std::string_view::npos) return false;
  rest.remove_prefix(start);
  return rest.size() > 1 && rest[1] == ':';
}

}  // namespace

// "C:\App\lib.dll" gives "C:\App". "C:\App\" first loses its trailing backslash and so gives "C:".
std::string ModuleFolder(std::string module_path) {
  if (!module_path.empty() && module_path.back() == '\\') module_path.pop_back();
  size_t cut = module_path.rfind('\\');
  if (cut == std::string::npos) return module_path;
  return module_path.substr(0, cut);
}

int ManifestReader::LoadManifest() {
  std::string path = JoinPath(ModuleFolder(process_.LibraryModulePath()), kManifestFileName);
  // Emptied before the existence test, so a missing file cannot leave values from an earlier call.
  manifest_.root().Clear();
  manifest_.root().SetName(kXmlMessageRoot);
  if (!files_.Exists(path)) return 0;
  manifest_.LoadFile(files_, path);
  // Parsed again under the message root, so the file's top element becomes the root's child.
  std::string wrapped =
      std::string("<") + kXmlMessageRoot + ">" + manifest_.ToString() + "</" + kXmlMessageRoot + ">";
  wrapped = ReplaceAll(std::move(wrapped), "\r\n", "");
  wrapped = ReplaceAll(std::move(wrapped), "\t", "");
  manifest_.LoadString(wrapped);
  return manifest_.root().child_count() > 0 ? 1 : 0;
}

std::string ManifestReader::ExistingPath(const std::string& value, const std::string& library_folder) {
  if (value.empty()) return {};
  // A NUL would cut the name short for the system, so it names no file.
  if (value.find('\0') != std::string::npos) return {};
  std::string path = IsAbsolutePath(value) ? value : JoinPath(library_folder, value);
  return files_.Exists(path) ? path : std::string();
}

ManifestSettings ManifestReader::ReadManifestSettings() {
  ManifestSettings settings;
  if (!LoadManifest()) return settings;
  std::string library_folder = ModuleFolder(process_.LibraryModulePath());
  settings.host_app_path = ExistingPath(manifest_.GetValue(kManifestHostAppKey), library_folder);
  settings.iso_path = ExistingPath(manifest_.GetValue(kManifestIsoKey), library_folder);
  // One existing path is enough, so iso_path can be empty while usable is true.
  settings.usable = !settings.host_app_path.empty() || !settings.iso_path.empty();
  return settings;
}

std::string ManifestReader::ResolveIsoPath() {
  ManifestSettings settings = ReadManifestSettings();
  // A usable manifest wins even with an empty image path: an existing host application beside a
  // missing image gives "", not the default image.
  if (settings.usable) return settings.iso_path;
  return ModuleFolder(process_.ExecutablePath()) + "\\" + kDefaultIsoFileName;
}

}  // namespace halvex::devlib
