/*
 * Answers drive questions for a virtual PC from two sources: a fixed list of configured plain
 * drives and the units of a plugged-in cable end, which win where letters clash. Calls that ask
 * for a size, a property or an open note a touch first, then resolve the letter and answer from
 * whichever source has it. Handles and removal watches share one state object with its own mutex,
 * holding the plug generation, the ejection mark and the watches. An ejected cable stays hidden
 * until the generation moves on, for instance when LogicalDriveMask sees it unplugged.
 */
#include "platform/virtual/pc/virtual_drives.h"

#include <cctype>
#include <sstream>
#include <utility>

#include "platform/virtual/pc/virtual_drive_parts.h"

namespace halvex::platform {
namespace {

// The cast comes first because std::toupper is undefined for negative values other than EOF, and a
// plain char may be negative.
char Upper(char letter) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

// Accepts capitals only, so callers pass the letter through Upper first.
bool IsLetter(char letter) {
  return letter >= 'A' && letter <= 'Z';
}

// "X:\Open.bin" (either slash, any case) on drive X.
bool NamesOpenBin(const std::string& path, char* letter) {
  // Eleven characters are drive, colon and slash plus the 8 of the name. The size is tested first
  // so the indexing stays in range.
  if (path.size() != 11 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
  std::string name = path.substr(3);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name != "open.bin") return false;
  *letter = Upper(path[0]);
  return true;
}

}  // namespace

// Words are read by position, and the fourth is taken as the vendor whatever it says: a bus word
// or "empty" counts only after a vendor.
std::optional<VirtualDriveConfig> VirtualDriveConfig::Parse(const std::string& text) {
  std::istringstream in(text);
  std::string letter, type;
  uint64_t kib = 0;
  // Exactly one character is wanted, so "F:" is refused, while "f" is stored as F.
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
  } else if (type == "remote") {
    drive.type = DriveType::kRemote;
  } else {
    return std::nullopt;
  }
  in >> drive.vendor;
  // Without a fourth word the vendor stays empty and the failed stream keeps the loop below from
  // running.
  if (drive.vendor.size() > 8) drive.vendor.resize(8);
  const std::pair<const char*, StorageBus> buses[] = {{"usb", StorageBus::kUsb},
                                                      {"sata", StorageBus::kSata},
                                                      {"ata", StorageBus::kAta},
                                                      {"scsi", StorageBus::kScsi}};
  std::string word;
  // From here the order is free, and of two bus words the later one wins. One unknown word refuses
  // the whole text.
  while (in >> word) {
    bool known = false;
    for (const auto& [name, bus] : buses) {
      if (word == name) drive.bus = bus, known = true;
    }
    if (word == "empty") drive.has_medium = false, known = true;
    if (!known) return std::nullopt;
  }
  return drive;
}

StorageBus VirtualDriveConfig::BusOrDefault() const {
  if (bus != StorageBus::kUnknown) return bus;
  return type == DriveType::kRemovable ? StorageBus::kUsb : StorageBus::kSata;
}

// Counts only the change from connected to unplugged: on a fresh state, calls with true, false,
// false, true return 0, 1, 1, 1. An end never seen connected does not move the number.
uint64_t VirtualDriveState::Generation(bool connected) {
  std::lock_guard lock(mutex_);
  if (connected) {
    seen_connected_ = true;
  } else if (seen_connected_) {
    seen_connected_ = false;
    ++generation_;
  }
  return generation_;
}

// Ids count up and are not handed out again, so removing by an old id cannot hit a newer watch.
uint64_t VirtualDriveState::AddWatch(char letter, RemovalEvents events) {
  std::lock_guard lock(mutex_);
  watches_[next_watch_] = {letter, std::move(events)};
  return next_watch_++;
}

void VirtualDriveState::RemoveWatch(uint64_t id) {
  std::lock_guard lock(mutex_);
  watches_.erase(id);
}

// Returns copies so that callers run the callbacks with the mutex released. A callback that drops
// its watch ends in RemoveWatch, which takes the same non-recursive mutex and would otherwise
// deadlock.
std::vector<RemovalEvents> VirtualDriveState::WatchesOf(char first_letter, char last_letter) const {
  std::lock_guard lock(mutex_);
  std::vector<RemovalEvents> events;
  for (const auto& [id, watch] : watches_) {
    if (watch.first >= first_letter && watch.first <= last_letter) events.push_back(watch.second);
  }
  return events;
}

// Stores the generation instead of a flag, so nothing has to reset it: ejected in generation 3,
// the cable is back once the number is 4.
void VirtualDriveState::Eject() {
  std::lock_guard lock(mutex_);
  ejected_in_ = generation_;
}

bool VirtualDriveState::Ejected() const {
  std::lock_guard lock(mutex_);
  // An empty optional equals no number, so before the first ejection this is false even in
  // generation 0.
  return ejected_in_ == generation_;
}

void VirtualDriveState::NewGeneration() {
  std::lock_guard lock(mutex_);
  ++generation_;
}

// A unit's first request creates its entry as false, meaning free. Test and set share one lock, so
// of two concurrent openers one gets true, and it owes a ReleaseChannelFile.
bool VirtualDriveState::TakeChannelFile(uint8_t unit) {
  std::lock_guard lock(mutex_);
  bool& open = channel_file_open_[unit];
  if (open) return false;
  open = true;
  return true;
}

void VirtualDriveState::ReleaseChannelFile(uint8_t unit) {
  std::lock_guard lock(mutex_);
  channel_file_open_[unit] = false;
}

void VirtualDriveState::NotePlainCommand(char letter, std::span<const uint8_t> cdb) {
  std::lock_guard lock(mutex_);
  // The bytes are copied because a span does not own them and the list outlives the call.
  plain_commands_.emplace_back(letter, std::vector<uint8_t>(cdb.begin(), cdb.end()));
}

std::vector<std::pair<char, std::vector<uint8_t>>> VirtualDriveState::PlainCommands() const {
  std::lock_guard lock(mutex_);
  return plain_commands_;
}

VirtualDrives::VirtualDrives(Files& files, bool raw_access, std::vector<VirtualDriveConfig> drives,
                             VanishedErrors vanished)
    : files_(files), raw_access_(raw_access), drives_(std::move(drives)), vanished_(vanished) {}

std::vector<char> VirtualDrives::TouchedLetters() const {
  std::lock_guard lock(mutex_);
  return touched_;
}

std::vector<VirtualDrives::PlainCommand> VirtualDrives::PlainDriveCommands() const {
  std::vector<PlainCommand> commands;
  // PlainCommands returns a copy, so moving bytes out of it leaves the shared list intact.
  for (auto& [letter, cdb] : state_->PlainCommands()) commands.push_back({letter, std::move(cdb)});
  return commands;
}

int VirtualDrives::NoDiskBoxes() const {
  std::lock_guard lock(mutex_);
  return no_disk_boxes_;
}

namespace {

// Ties a registration to this object's lifetime. The shared pointer keeps the state alive for the
// destructor even when the VirtualDrives object goes first.
class VirtualRemovalWatch : public RemovalWatch {
 public:
  VirtualRemovalWatch(std::shared_ptr<VirtualDriveState> state, uint64_t id)
      : state_(std::move(state)), id_(id) {}
  ~VirtualRemovalWatch() override { state_->RemoveWatch(id_); }

 private:
  std::shared_ptr<VirtualDriveState> state_;
  uint64_t id_;
};

}  // namespace

// Null for any letter that is not a present cable unit, plain drives included. The letter is
// stored as a capital because WatchesOf compares it with capitals.
std::unique_ptr<RemovalWatch> VirtualDrives::WatchRemoval(char letter, RemovalEvents events) {
  if (!CableUnitAt(letter)) return nullptr;
  return std::make_unique<VirtualRemovalWatch>(state_, state_->AddWatch(Upper(letter), std::move(events)));
}

bool VirtualDrives::QueryRemove() {
  std::shared_ptr<CableEndpoint> end = cable();
  if (!end || !end->Connected() || state_->Ejected()) return false;
  char first = 0;
  {
    std::lock_guard lock(mutex_);
    first = cable_letter_;
  }
  // Units take consecutive letters, so two units from E span E to F. With no units, last falls
  // below first and no watch matches.
  const char last = static_cast<char>(first + end->Describe().size() - 1);
  // As the system does: each registered owner is asked in turn, and only then are the handles counted.
  for (const RemovalEvents& events : state_->WatchesOf(first, last)) {
    if (events.query_remove) events.query_remove();
  }
  if (state_->OpenCableHandles() > 0) {
    // The watches are fetched anew for each round, since the callbacks of the round before may
    // have added or dropped some.
    for (const RemovalEvents& events : state_->WatchesOf(first, last)) {
      if (events.query_remove_failed) events.query_remove_failed();
    }
    return false;
  }
  // Ejecting precedes the notices, so a callback that looks at the drives already finds the
  // cable's units gone.
  state_->Eject();
  for (const RemovalEvents& events : state_->WatchesOf(first, last)) {
    if (events.remove_complete) events.remove_complete();
  }
  return true;
}

uint32_t VirtualDrives::SetThreadErrorMode(uint32_t mode) {
  std::lock_guard lock(mutex_);
  // A thread's first call creates its entry as 0, which is then returned as the previous mode.
  uint32_t& current = error_modes_[std::this_thread::get_id()];
  return std::exchange(current, mode);
}

bool VirtualDrives::Touch(char letter, bool needs_medium) {
  letter = Upper(letter);
  // Resolved before locking, because CableUnitAt takes the same non-recursive mutex. A cable unit
  // or an unknown letter leaves the pointer null and so passes the medium test.
  const VirtualDriveConfig* drive = CableUnitAt(letter) ? nullptr : PlainDrive(letter);
  std::lock_guard lock(mutex_);
  // Noted ahead of the medium test, so refused calls and letters without a drive are recorded too.
  touched_.push_back(letter);
  if (!needs_medium || !drive || drive->has_medium) return true;
  auto mode = error_modes_.find(std::this_thread::get_id());
  // A thread that never set a mode counts as unguarded.
  if (mode == error_modes_.end() || !(mode->second & kFailCriticalErrors)) ++no_disk_boxes_;
  return false;
}

void VirtualDrives::PlugCable(std::shared_ptr<CableEndpoint> end, char first_letter) {
  std::lock_guard lock(mutex_);
  cable_ = std::move(end);
  cable_letter_ = IsLetter(Upper(first_letter)) ? Upper(first_letter) : 'E';
}

std::shared_ptr<CableEndpoint> VirtualDrives::cable() const {
  std::lock_guard lock(mutex_);
  return cable_;
}

std::optional<VirtualDrives::CableLetter> VirtualDrives::CableUnitAt(char letter) {
  std::shared_ptr<CableEndpoint> end;
  char first = 0;
  {
    // Only the copying is locked; the end itself is questioned with the mutex released.
    std::lock_guard lock(mutex_);
    end = cable_;
    first = cable_letter_;
  }
  letter = Upper(letter);
  if (!end || letter < first || !end->Connected()) return std::nullopt;
  if (state_->Ejected()) return std::nullopt;
  std::vector<CableUnit> units = end->Describe();
  // With two units from E, F gives index 1, while G gives 2 and names no unit.
  size_t index = static_cast<size_t>(letter - first);
  if (index >= units.size()) return std::nullopt;
  return CableLetter{std::move(end), units[index]};
}

// The pointer stays valid as long as this object, since drives_ is const. Of two drives with one
// letter, the first answers.
const VirtualDriveConfig* VirtualDrives::PlainDrive(char letter) const {
  letter = Upper(letter);
  for (const VirtualDriveConfig& drive : drives_) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}

uint32_t VirtualDrives::LogicalDriveMask() {
  uint32_t mask = 0;
  // Bit 0 is A:, so C: sets 0x4, and a two-unit cable at E adds 0x30. Configured letters must be
  // capitals A to Z, as Parse ensures, or the shift leaves its range.
  for (const VirtualDriveConfig& drive : drives_) mask |= 1u << (drive.letter - 'A');
  std::shared_ptr<CableEndpoint> end = cable();
  const bool connected = end && end->Connected();
  // This query feeds the plug state to the generation count, so an unplug becomes visible to the
  // shared state here.
  if (end) state_->Generation(connected);
  if (connected && !state_->Ejected()) {
    char first = 0;
    {
      std::lock_guard lock(mutex_);
      first = cable_letter_;
    }
    size_t count = end->Describe().size();
    // Units past Z get no bit: three units from Y set only bits 24 and 25.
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
  // A drive without a medium fails here, and *bytes stays untouched on every failure.
  if (!Touch(letter, true)) return false;
  if (auto cable_unit = CableUnitAt(letter)) {
    *bytes = uint64_t{cable_unit->unit.total_kib} * 1024;
    return true;
  }
  const VirtualDriveConfig* drive = PlainDrive(letter);
  if (!drive) return false;
  *bytes = drive->total_kib * 1024;
  return true;
}

uint32_t VirtualDrives::BytesPerSector(char letter) {
  if (!Touch(letter, true)) return 0;
  return CableUnitAt(letter) || PlainDrive(letter) ? kSectorSize : 0;
}

std::unique_ptr<DriveHandle> VirtualDrives::OpenRawDrive(char letter, uint32_t* error) {
  auto fail = [error](uint32_t code) -> std::unique_ptr<DriveHandle> {
    if (error) *error = code;
    return nullptr;
  };
  // No medium is needed, so an empty card reader still opens and the result can be ignored.
  Touch(letter, false);
  auto cable_unit = CableUnitAt(letter);
  const VirtualDriveConfig* drive = cable_unit ? nullptr : PlainDrive(letter);
  // Tested before the access right, so an unknown letter answers kFileNotFound even when raw
  // access is off.
  if (!cable_unit && !drive) return fail(win_error::kFileNotFound);
  if (!raw_access_) return fail(win_error::kAccessDenied);
  if (cable_unit) {
    return MakeCableDriveHandle(std::move(cable_unit->end), cable_unit->unit.unit, log_, state_,
                                vanished_.raw_drive);
  }
  return MakePlainDriveHandle(*drive, log_, state_);
}

bool VirtualDrives::QueryStorageProperty(char letter, StorageProperty* property, uint32_t* error) {
  Touch(letter, false);  // a question to the device, not to its medium
  StorageProperty answer;
  if (auto cable_unit = CableUnitAt(letter)) {
    const bool cdrom = cable_unit->unit.kind == UnitKind::kCdrom;
    answer.device_type = cdrom ? 5 : 0;
    answer.removable_media = true;
    answer.bus = StorageBus::kUsb;
    answer.vendor.assign(cable_unit->unit.vendor.data(), cable_unit->unit.vendor.size());
    answer.product = cdrom ? "CD-ROM" : "Disk";
  } else if (const VirtualDriveConfig* drive = PlainDrive(letter);
             drive && drive->type != DriveType::kRemote) {
    answer.device_type = drive->type == DriveType::kCdrom ? 5 : 0;
    answer.removable_media = drive->type != DriveType::kFixed;
    answer.bus = drive->BusOrDefault();
    answer.vendor = drive->vendor;
    answer.product = "Virtual Drive";
  } else {
    // A network drive has no storage device behind its letter.
    if (error) *error = drive ? win_error::kNotSupported : win_error::kFileNotFound;
    return false;
  }
  // Cuts padding from the end only: "ABC" followed by five spaces becomes "ABC", while inner
  // spaces stay.
  while (!answer.vendor.empty() && (answer.vendor.back() == ' ' || answer.vendor.back() == 0))
    answer.vendor.pop_back();
  *property = std::move(answer);
  return true;
}

std::unique_ptr<UnbufferedFile> VirtualDrives::OpenUnbuffered(const std::string& path, UnbufferedOpen how,
                                                              uint32_t* error) {
  char letter = 0;
  // A path without a drive letter is neither noted as a touch nor tested for a medium.
  if (path.size() >= 2 && path[1] == ':' && !Touch(path[0], true)) {
    if (error) *error = win_error::kNotReady;
    return nullptr;
  }
  // Open.bin on a letter that is no cable unit falls through and opens as an ordinary file.
  if (NamesOpenBin(path, &letter)) {
    if (auto cable_unit = CableUnitAt(letter)) {
      return OpenCableFile(std::move(cable_unit->end), cable_unit->unit.unit, how, state_, vanished_.file,
                           error);
    }
  } else if (path.size() >= 2 && path[1] == ':' && CableUnitAt(path[0])) {
    // The cable's disk is reached only through its file channel.
    if (error) *error = win_error::kAccessDenied;
    return nullptr;
  }
  const OpenMode mode = how == UnbufferedOpen::kCreateAlways ? OpenMode::kCreateAlways
                        : how == UnbufferedOpen::kOpenAlways ? OpenMode::kOpenAlways
                                                             : OpenMode::kReadWriteExisting;
  auto file = files_.Open(path, mode, error);
  if (!file) return nullptr;
  return MakeUnbufferedFile(std::move(file));
}

}  // namespace halvex::platform
