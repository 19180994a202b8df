#include "devlib/library_instance.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/deadline.h"
#include "platform/thread_name.h"

namespace halvex::devlib {
namespace {

constexpr uint8_t kParameterApTimeOut = 4;
constexpr uint8_t kParameterPacketSize = 5;
// The watcher sleeps its period in slices so a shut-down need not wait a whole period.
constexpr uint32_t kWatcherSleepSliceMs = 50;

// The exported calls end here: nothing thrown below (no memory, no thread, a lock the system
// refused) may cross into the host. `failed` is the call's answer for such a failure.
template <typename Result, typename Call>
Result Answer(Result failed, Call&& call) noexcept {
  try {
    return call();
  } catch (...) {
    return failed;
  }
}

}  // namespace

LibraryInstance::LibraryInstance(platform::Platform& pc, DevicePort& devices, PostMessageFn post,
                                 LibraryOptions options, Win9xAspi* aspi)
    : pc_(pc),
      devices_(devices),
      post_(std::move(post)),
      options_(options),
      own_aspi_(aspi ? nullptr : std::make_unique<Win9xAspi>(pc.aspi())),
      aspi_(aspi ? aspi : own_aspi_.get()),
      drive_list_(devices, ids_),
      win9x_list_(devices, ids_, *aspi_, &pc.registry()),
      registry_(std::make_unique<ChannelRegistry>(pc.clock())) {
  platform::SystemVersion version = pc_.process().Version();
  win9x_ = version.known && version.platform_id == platform::kWindows9x;
  // The ASPI layer serves the Windows 9x family and Win32s.
  const bool aspi_family =
      version.platform_id == platform::kWin32s || version.platform_id == platform::kWindows9x;
  if (version.known && aspi_family) aspi_->Initialise();
  active_list_ = win9x_ ? static_cast<DeviceList*>(&win9x_list_) : &drive_list_;
  if (options_.start_watcher) {
    watcher_run_.store(true);
    try {
      watcher_ = std::thread([this] {
        platform::NameThisThread("DriveWatcher");
        RunWatcher();
      });
      watcher_exists_.store(true);
    } catch (const std::system_error&) {
      watcher_run_.store(false);  // the library works without a watcher
    }
  }
}

LibraryInstance::~LibraryInstance() {
  StopWatcher();
  // The watcher must be gone before the members it uses. The channels go next, while this object
  // can still take their callbacks, and the ASPI layer is released last.
  if (watcher_.joinable()) watcher_.join();
  registry_.reset();
  aspi_->Release();
}

void LibraryInstance::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  uintptr_t window = window_.load(std::memory_order_acquire);
  if (window != 0 && post_) post_(window, message, wparam, lparam);
}

void LibraryInstance::PostStatus(uint16_t code, int device_id) {
  // Only the watcher empties lost_devices_, so without one the id is not queued and just the
  // status is posted.
  if (code == KLYDLL_STATUS_DEVICE_LOST && watcher_exists_.load(std::memory_order_acquire)) {
    std::lock_guard lock(lost_lock_);
    lost_devices_.push_back(device_id);
  }
  Post(status_message_.load(), code, device_id);
}

// Takes device_list_lock_ itself; its callers come without it.
size_t LibraryInstance::ListedCount() {
  std::lock_guard lock(device_list_lock_);
  return active_list_->Count();
}

void LibraryInstance::RegistryDeviceNotify(uintptr_t window, uint32_t arrival, uint32_t removal,
                                           uint32_t status) noexcept {
  arrival_message_.store(arrival);
  removal_message_.store(removal);
  status_message_.store(status);
  window_.store(window, std::memory_order_release);
  // A zero window turns posting off, as Post then does nothing, and leaves no arrival pending.
  if (window == 0) return;
  pending_arrival_.store(true);
  Answer(0, [&] {
    // The watcher consumes the same mark: whichever of the two clears it posts, so a registration
    // that meets a poll tells the host once.
    if (ListedCount() > 0 && pending_arrival_.exchange(false)) PostArrival();
    return 0;
  });
}

int LibraryInstance::ReadDeviceInfo(char* buffer, int size) noexcept {
  return Answer(KLYDLL_NOTHING_THERE, [&] { return DeviceInfo(buffer, size); });
}

int LibraryInstance::DeviceInfo(char* buffer, int size) {
  if (!buffer) return KLYDLL_NOTHING_THERE;
  std::string xml;
  {
    std::lock_guard lock(device_list_lock_);
    active_list_->RefreshBeforeUse(watcher_exists_.load(std::memory_order_acquire));
    if (active_list_->Count() == 0) return 0;
    xml = active_list_->DeviceInfoXml();
  }
  // The terminating zero needs room too: 100 characters need a size of 101. Testing size <= 0
  // first keeps a negative size from turning into a huge size_t.
  if (size <= 0 || xml.size() >= static_cast<size_t>(size)) return KLYDLL_NOTHING_THERE;
  std::memcpy(buffer, xml.c_str(), xml.size() + 1);
  return 1;
}

// The callbacks capture `this`, so no channel may outlive the instance; the destructor resets the
// registry for that reason.
ChannelServices LibraryInstance::MakeChannelServices() {
  ChannelServices services;
  services.devices = &devices_;
  services.clock = &pc_.clock();
  services.post_status = [this](uint16_t code, int device_id) { PostStatus(code, device_id); };
  services.serve_iso = [this](uint16_t count, uint32_t start) { ServeIsoRange(count, start); };
  services.start_worker = options_.start_channel_workers;
  services.start_thread = options_.start_channel_thread;
  return services;
}

int LibraryInstance::Open8317(int device_id) noexcept {
  return Answer(0, [&] { return OpenChannel(device_id); });
}

int LibraryInstance::OpenChannel(int device_id) {
  DeviceEntry entry;
  {
    std::lock_guard lock(device_list_lock_);
    active_list_->RefreshBeforeUse(watcher_exists_.load(std::memory_order_acquire));
    const DeviceEntry* found = active_list_->Find(device_id);
    if (!found) return 0;
    entry = *found;  // the channel keeps its own copy; the list may change once the lock is gone
  }
  return registry_->Open(&entry, MakeChannelServices());
}

int LibraryInstance::Close8317(int device_id) noexcept {
  return Answer(0, [&] { return registry_->Close(device_id) ? 1 : 0; });
}

int LibraryInstance::SendData(int device_id, const uint8_t* packet) noexcept {
  return Answer(KLYDLL_NO_MEMORY, [&] {
    // Sending and receiving have separate locks, so a thread in SendData does not hold up one in
    // ReadData, while calls of the same kind run one at a time.
    std::lock_guard lock(send_lock_);
    return registry_->Send(device_id, packet);
  });
}

int LibraryInstance::ReadData(int device_id, uint8_t* packet) noexcept {
  if (!packet) return KLYDLL_NULL_BUFFER;
  return Answer(KLYDLL_NOTHING_THERE, [&] {
    std::lock_guard lock(read_lock_);
    return registry_->Receive(device_id, packet);
  });
}

void LibraryInstance::FreeTxRxQueue(int device_id) noexcept {
  Answer(0, [&] {
    registry_->Clear(device_id);
    return 0;
  });
}

// Runs one command on the drive of the last listed entry and turns the device's result 0 into the
// export's 1. No listed drive or a failed open gives 0. The list lock covers only the choice of
// the letter, not the device traffic.
int LibraryInstance::RunSingleCommand(const std::function<uint16_t(DeviceHandle&)>& command) {
  char letter = 0;
  {
    std::lock_guard lock(device_list_lock_);
    letter = drive_list_.LastEntryLetter();
  }
  if (letter == 0) return 0;
  std::unique_ptr<DeviceHandle> device = devices_.Make(DeviceLayer::kDeviceObject);
  device->SetTarget(letter, 0, -1, -1);
  if (!device->Open()) return 0;
  return command(*device) == 0 ? 1 : 0;
}

int LibraryInstance::SetPacketSize(int value) noexcept {
  const uint16_t size = static_cast<uint16_t>(value);
  return Answer(0, [&] {
    return RunSingleCommand([&](DeviceHandle& d) { return d.SetParameter(kParameterPacketSize, size); });
  });
}

int LibraryInstance::SetApTimeOut(int milliseconds) noexcept {
  // For example 70000 keeps its low 16 bits, 4464, is rounded down to 4000 and sent as 800 units.
  // The largest value sent is 10000 / 5 = 2000.
  uint32_t ms = static_cast<uint16_t>(milliseconds);
  ms = std::clamp<uint32_t>(ms, 1000, 10000);
  ms -= ms % 1000;
  const uint16_t units = static_cast<uint16_t>(ms / 5);  // the cable counts in 5 ms units
  return Answer(0, [&] {
    return RunSingleCommand([&](DeviceHandle& d) { return d.SetParameter(kParameterApTimeOut, units); });
  });
}

// The command answers 0 whatever the device call does, so 1 here means only that the drive was
// found and opened.
int LibraryInstance::ServeIsoRange(uint16_t count, uint32_t start) {
  return RunSingleCommand([&](DeviceHandle& d) -> uint16_t {
    d.ServeIsoRange(count, start);
    return 0;
  });
}

void LibraryInstance::RunWatcher() {
  WatcherStart();
  while (watcher_run_.load(std::memory_order_acquire)) {
    WatcherPoll();
    // Measured on the clock: slices of whole timer ticks would stretch the second to 1.25 s.
    const platform::Deadline next_poll(pc_.clock(), options_.watcher_poll_ms);
    while (!next_poll.Passed() && watcher_run_.load(std::memory_order_acquire))
      pc_.clock().Sleep(std::min(kWatcherSleepSliceMs, next_poll.RemainingMs()));
  }
}

std::optional<ScanCounts> LibraryInstance::WatcherScan(bool initial) {
  if (active_list_ != &drive_list_) {
    std::lock_guard lock(device_list_lock_);
    return initial ? active_list_->InitialScan() : active_list_->WatcherRescan();
  }
  // A scan opens drives and waits on them (an Open.bin announce waits a second, a slow drive longer):
  // it runs on a copy of the list, so that a host thread (the program's UI in ReadDeviceInfo or at
  // registration) never waits on DeviceListLock for it. Entries dropped meanwhile void the copy.
  std::optional<DriveLetterList> copy;
  uint64_t drops = 0;
  {
    std::lock_guard lock(device_list_lock_);
    copy.emplace(drive_list_);
    drops = drive_list_.drops();
  }
  ScanCounts counts = initial ? copy->InitialScan() : copy->WatcherRescan();
  std::lock_guard lock(device_list_lock_);
  if (drive_list_.drops() != drops) return std::nullopt;
  drive_list_.TakeScanOf(std::move(*copy));
  return counts;
}

void LibraryInstance::WatcherStart() {
  remembered_mask_ = devices_.LogicalDriveMask();
  change_streak_ = 0;
  std::optional<ScanCounts> scanned = WatcherScan(true);
  // Voided by a drop: the next polls see the mask differ from the list's and scan again.
  if (!scanned) remembered_mask_ = 0;
  ScanCounts counts = scanned.value_or(ScanCounts{});
  if (counts.added > 0) {
    PostArrival();
    pending_arrival_.store(false);
  }
}

void LibraryInstance::ForgetLostDevices() {
  std::vector<int> lost;
  {
    std::lock_guard lock(lost_lock_);
    // Swapped out under its own lock, so that lost_lock_ and device_list_lock_ are never held
    // together here and a channel reporting a loss does not wait for the list.
    lost.swap(lost_devices_);
  }
  if (lost.empty()) return;
  uint32_t letters = 0;
  {
    std::lock_guard lock(device_list_lock_);
    // Collects the letters as mask bits. With 0x1C remembered and 0x10 collected, 0x0C is left, so
    // a drive E that is still present looks new to the next poll.
    for (int device_id : lost) letters |= active_list_->Forget(device_id);
  }
  if (letters == 0) return;
  // The cable's letters count as gone: when they show (again, or still), the usual three polls
  // lead to a scan that lists the cable anew and tells the host.
  remembered_mask_ &= ~letters;
  change_streak_ = 0;
  if (WindowRegistered()) Post(removal_message_.load(), KLYDLL_NOTIFY_REMOVAL, 0);
}

void LibraryInstance::WatcherPoll() {
  ForgetLostDevices();
  const uint32_t mask = devices_.LogicalDriveMask();
  if (mask == remembered_mask_) {
    change_streak_ = 0;
    if (pending_arrival_.exchange(false) && WindowRegistered() && ListedCount() > 0) PostArrival();
    return;
  }
  // A change must hold for three polls: drive letters settle a few seconds after a plug.
  if (change_streak_ < 2) {
    ++change_streak_;
    return;
  }
  std::optional<ScanCounts> scanned = WatcherScan(false);
  if (!scanned) {
    change_streak_ = 0;  // the list changed under the scan: it is made again at a later poll
    return;
  }
  const ScanCounts counts = *scanned;
  if (WindowRegistered()) {
    if (counts.added > 0) {
      PostArrival();
      pending_arrival_.store(false);
    }
    if (counts.removed > 0) Post(removal_message_.load(), KLYDLL_NOTIFY_REMOVAL, 0);
  }
  remembered_mask_ = mask;
  change_streak_ = 0;
}

}  // namespace halvex::devlib
