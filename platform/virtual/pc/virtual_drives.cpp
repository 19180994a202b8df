/*
 * Answers drive queries by resolving a letter first to a unit of the plugged-in cable end and then
 * to a configured plain drive, so a cable unit hides a plain drive of the same letter. Raw opens
 * turn the match into a pass-through handle; unbuffered opens lead to the end's file channel or to
 * an ordinary file of the PC. The mutex guards just the cable pointer and its first letter,
 * because the plain drives are fixed at construction. The end is copied out under the lock and
 * called after its release.
 */
#include "platform/virtual/pc/virtual_drives.h"

#include <cctype>
#include <sstream>

#include "platform/virtual/pc/virtual_drive_parts.h"

namespace halvex::platform {
namespace {

char Upper(char letter) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

// Expects a letter already passed through Upper; a lower-case one is refused.
bool IsLetter(char letter) {
  return letter >= 'A' && letter <= 'Z';
}

// "X:\Open.bin" (either slash, any case) on drive X.
bool NamesOpenBin(const std::string& path, char* letter) {
  // The length is 3 for the drive and slash plus 8 for the name. Testing it first makes the fixed
  // indexes valid for short or empty paths.
  if (path.size() != 11 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
  std::string name = path.substr(3);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name != "open.bin") return false;
  *letter = Upper(path[0]);
  return true;
}

}  // namespace

std::optional<VirtualDriveConfig> VirtualDriveConfig::Parse(const std::string& text) {
  std::istringstream in(text);
  std::string letter, type;
  uint64_t kib = 0;
  if (!(in >> letter >> type >> kib) || letter.size() != 1 || !IsLetter(Upper(letter[0])))
    return std::nullopt;
  VirtualDriveConfig drive;
  drive.letter = Upper(letter[0]);
  drive.total_kib = kib;
  if (type == "removable") {
    drive.type = DriveType::kRemovable;
  } else if (type == "fixed") {
    drive.type = DriveType::kFixed;
  } else if (type == "cdrom") {
    drive.type = DriveType::kCdrom;
  } else {
    return std::nullopt;
  }
  in >> drive.vendor;
  // The vendor is optional: if the read finds none, it stays empty and the drive is still valid.
  // Longer names are cut to the 8 bytes of the INQUIRY field.
  if (drive.vendor.size() > 8) drive.vendor.resize(8);
  return drive;
}

VirtualDrives::VirtualDrives(Files& files, bool raw_access, std::vector<VirtualDriveConfig> drives)
    : files_(files), raw_access_(raw_access), drives_(std::move(drives)) {}

void VirtualDrives::PlugCable(std::shared_ptr<CableEndpoint> end, char first_letter) {
  std::lock_guard lock(mutex_);
  cable_ = std::move(end);
  // Anything that is not a letter falls back to E.
  cable_letter_ = IsLetter(Upper(first_letter)) ? Upper(first_letter) : 'E';
}

std::shared_ptr<CableEndpoint> VirtualDrives::cable() const {
  std::lock_guard lock(mutex_);
  return cable_;
}

// Finds the cable unit behind a letter by its distance from the first one. With first E and two
// units, F gives index 1 and G gives nothing. The result holds its own reference to the end, so it
// stays usable if the cable is unplugged afterwards.
std::optional<VirtualDrives::CableLetter> VirtualDrives::CableUnitAt(char letter) {
  std::shared_ptr<CableEndpoint> end;
  char first = 0;
  {
    std::lock_guard lock(mutex_);
    end = cable_;
    first = cable_letter_;
  }
  letter = Upper(letter);
  // Letters before the first are turned away here, so the subtraction below is not negative when
  // it becomes a size_t.
  if (!end || letter < first || !end->Connected()) return std::nullopt;
  std::vector<CableUnit> units = end->Describe();
  size_t index = static_cast<size_t>(letter - first);
  if (index >= units.size()) return std::nullopt;
  return CableLetter{std::move(end), units[index]};
}

const VirtualDriveConfig* VirtualDrives::PlainDrive(char letter) const {
  letter = Upper(letter);
  for (const VirtualDriveConfig& drive : drives_) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}

uint32_t VirtualDrives::LogicalDriveMask() {
  uint32_t mask = 0;
  // Bit 0 stands for A, so C and F together give 0x24. Letters must be upper case, as Parse leaves
  // them.
  for (const VirtualDriveConfig& drive : drives_) mask |= 1u << (drive.letter - 'A');
  std::shared_ptr<CableEndpoint> end = cable();
  if (end && end->Connected()) {
    char first = 0;
    {
      std::lock_guard lock(mutex_);
      first = cable_letter_;
    }
    size_t count = end->Describe().size();
    // Units that would fall past Z get no bit. A unit that shares a letter with a plain drive sets
    // the same bit again, which changes nothing.
    for (size_t i = 0; i < count && first + i <= 'Z'; ++i) mask |= 1u << (first + i - 'A');
  }
  return mask;
}

DriveType VirtualDrives::TypeOf(char letter) {
  // A cable unit covers a plain drive of the same letter, as a newly mounted volume would.
  if (auto cable_unit = CableUnitAt(letter)) {
    return cable_unit->unit.kind == UnitKind::kCdrom ? DriveType::kCdrom : DriveType::kRemovable;
  }
  const VirtualDriveConfig* drive = PlainDrive(letter);
  return drive ? drive->type : DriveType::kNoRootDir;
}

bool VirtualDrives::TotalBytes(char letter, uint64_t* bytes) {
  if (auto cable_unit = CableUnitAt(letter)) {
    *bytes = uint64_t{cable_unit->unit.total_kib} * 1024;
    return true;
  }
  const VirtualDriveConfig* drive = PlainDrive(letter);
  if (!drive) return false;
  *bytes = drive->total_kib * 1024;
  return true;
}

std::unique_ptr<DriveHandle> VirtualDrives::OpenRawDrive(char letter, uint32_t* error) {
  auto fail = [error](uint32_t code) -> std::unique_ptr<DriveHandle> {
    if (error) *error = code;
    return nullptr;
  };
  auto cable_unit = CableUnitAt(letter);
  const VirtualDriveConfig* drive = cable_unit ? nullptr : PlainDrive(letter);
  // The missing drive is tested before the access right, so an unknown letter reports
  // kFileNotFound even where raw access is off.
  if (!cable_unit && !drive) return fail(win_error::kFileNotFound);
  if (!raw_access_) return fail(win_error::kAccessDenied);
  // The handle takes over the reference to the end and keeps it alive after a later PlugCable.
  if (cable_unit) return MakeCableDriveHandle(std::move(cable_unit->end), cable_unit->unit.unit, log_);
  return MakePlainDriveHandle(*drive, log_);
}

std::unique_ptr<UnbufferedFile> VirtualDrives::OpenUnbuffered(const std::string& path, bool create_always,
                                                              uint32_t* error) {
  char letter = 0;
  // Three cases part here. Open.bin on a cable letter goes to the file channel, and another path
  // on a cable letter is denied. The rest, including Open.bin on a plain drive, falls through to
  // the PC's files.
  if (NamesOpenBin(path, &letter)) {
    if (auto cable_unit = CableUnitAt(letter)) {
      return OpenCableFile(std::move(cable_unit->end), cable_unit->unit.unit, create_always, error);
    }
  } else if (path.size() >= 2 && path[1] == ':' && CableUnitAt(path[0])) {
    // The cable's disk is reached only through its file channel.
    if (error) *error = win_error::kAccessDenied;
    return nullptr;
  }
  auto file =
      files_.Open(path, create_always ? OpenMode::kCreateAlways : OpenMode::kReadWriteExisting, error);
  if (!file) return nullptr;
  return MakeUnbufferedFile(std::move(file));
}

}  // namespace halvex::platform
