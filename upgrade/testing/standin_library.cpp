#include "upgrade/testing/standin_library.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "upgrade/upgrade_library.h"

namespace halvex::upgrade::testing {
namespace {

constexpr uintptr_t kArrivalParameter = 21;
constexpr uintptr_t kRemovalParameter = 20;
// Progress values of each phase: 0 %, 25 %, 50 %, 75 %, 100 %.
constexpr int32_t kProgressSteps[] = {0, kFullProgress / 4, kFullProgress / 2, kFullProgress / 4 * 3,
                                      kFullProgress};

uint32_t Fnv1a(const char* data, int size) {
  uint32_t hash = 2166136261u;
  // FNV-1a: the cast keeps bytes above 0x7F from being sign-extended, and the multiplication wraps
  // modulo 2^32.
  for (int i = 0; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(data[i])) * 16777619u;
  return hash;
}

}  // namespace

StandInUpgradeLibrary::StandInUpgradeLibrary(StandInHost host, uint32_t poll_ms)
    : host_(std::move(host)), poll_ms_(poll_ms) {
  {
    std::lock_guard lock(mutex_);
    // No window is registered yet, so a cable found here posts nothing; RegistryDeviceNotify
    // announces it later.
    Update(host_.find_cable());
  }
  watcher_ = std::thread([this] { Watch(); });
}

StandInUpgradeLibrary::~StandInUpgradeLibrary() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the watcher cannot miss it between testing the flag and starting to
    // wait.
    stopping_ = true;
  }
  stop_changed_.notify_all();
  // Joined outside the lock, which the watcher needs in order to finish.
  watcher_.join();
}

void StandInUpgradeLibrary::Watch() {
  std::unique_lock lock(mutex_);
  while (!stop_changed_.wait_for(lock, std::chrono::milliseconds(poll_ms_), [this] { return stopping_; })) {
    // The search runs unlocked, so it does not hold up calls from the tool; stopping_ may change
    // meanwhile and is tested again afterwards.
    lock.unlock();
    std::optional<std::string> cable = host_.find_cable();
    lock.lock();
    if (!stopping_) Update(cable);
  }
}

void StandInUpgradeLibrary::Update(const std::optional<std::string>& cable) {
  if (cable.has_value() == cable_.has_value()) return;
  cable_ = cable;
  if (cable_) {
    // A replugged cable gets a new id, 1 then 2, so an update with the old id is refused.
    device_id_ = next_device_id_++;
    host_.log("cable arrived: device " + std::to_string(device_id_) + " on " + *cable_);
    Post(&Registration::arrival, kArrivalParameter);
  } else {
    host_.log("cable removed");
    Post(&Registration::removal, kRemovalParameter);
  }
}

void StandInUpgradeLibrary::Post(uint32_t Registration::*message, uintptr_t wparam) {
  if (registration_.window != 0) host_.post(registration_.window, registration_.*message, wparam, 0);
}

void StandInUpgradeLibrary::RegistryDeviceNotify(uintptr_t window, uint32_t arrival, uint32_t removal,
                                                 uint32_t progress) {
  host_.log("KlyDll_RegistryDeviceNotify arrival=" + std::to_string(arrival) +
            " removal=" + std::to_string(removal) + " progress=" + std::to_string(progress));
  std::lock_guard lock(mutex_);
  registration_ = {window, arrival, removal, progress};
  // A cable that was there before the window registered is announced now.
  if (cable_) Post(&Registration::arrival, kArrivalParameter);
}

int StandInUpgradeLibrary::ReadDeviceInfo(char* buffer, int size) {
  std::string info;
  {
    std::lock_guard lock(mutex_);
    if (cable_) {
      info = "<klydevice0><klydevid>" + std::to_string(device_id_) +
             "</klydevid><klysn>HXSTANDIN0001</klysn>" + "<klydrive>" + *cable_ +
             "</klydrive><klychipversion>4B4C38333137000000000001</klychipversion>" +
             "<klyusbvid>1F3A</klyusbvid><klyusbpid>8317</klyusbpid><klyallcap>2048</klyallcap>" +
             "<ICVersion>2</ICVersion></klydevice0>";
    }
  }
  int result = 0;
  // The text and its ending zero must both fit: 100 bytes hold at most 99 characters. With a
  // usable buffer but no cable the result is 0 and the buffer stays untouched.
  if (!buffer || size <= 0 || info.size() >= static_cast<size_t>(size)) {
    result = -1;
  } else if (!info.empty()) {
    std::memcpy(buffer, info.c_str(), info.size() + 1);
    result = 1;
  }
  host_.log("KlyDll_ReadDeviceInfo size=" + std::to_string(size) + " result=" + std::to_string(result));
  return result;
}

void StandInUpgradeLibrary::SetUpdateStepHook(UpdateStepHook hook) {
  step_hook_ = std::move(hook);
}

int StandInUpgradeLibrary::UpdateNorA(int device_id, const char* image_path, const char* parameters,
                                      int size) {
  std::optional<std::string> image = image_path ? host_.read_file(image_path) : std::nullopt;
  char line[512];
  std::snprintf(
      line, sizeof line, "KlyDll_UpdateNorA device=%d image=%s size=%d parameters_fnv1a=%08X image_bytes=%d",
      device_id, image_path ? image_path : "(null)", size,
      parameters && size > 0 ? Fnv1a(parameters, size) : 0u, image ? static_cast<int>(image->size()) : -1);
  host_.log(line);
  if (!image_path || !parameters || size <= 0) return kUpdateBadArguments;
  if (!image) return kUpdateNoImage;
  uintptr_t window = 0;
  uint32_t progress = 0;
  {
    std::lock_guard lock(mutex_);
    if (!cable_ || device_id != device_id_) return kUpdateNoSuchDevice;
    window = registration_.window;
    progress = registration_.progress;
  }
  int step = 0;
  // False once the cable has gone: a write cannot go on without it.
  auto report = [&](int32_t value) {
    if (!host_.find_cable()) {
      host_.log("cable gone during the update at step " + std::to_string(step));
      {
        std::lock_guard lock(mutex_);
        Update(std::nullopt);
      }
      host_.pump();  // the removal reaches the caller before the call returns, as the watcher's would
      return false;
    }
    if (window != 0) host_.post(window, progress, static_cast<uint32_t>(value), 0);
    host_.pump();  // the caller's window shows the progress while the update runs
    if (step_hook_) step_hook_(++step, window);
    return true;
  };
  std::vector<int32_t> sequence = {kProgrammingBegins};
  sequence.insert(sequence.end(), std::begin(kProgressSteps), std::end(kProgressSteps));
  sequence.push_back(kPhaseEnded);
  sequence.push_back(kVerifyingBegins);
  sequence.insert(sequence.end(), std::begin(kProgressSteps), std::end(kProgressSteps));
  sequence.push_back(kPhaseEnded);
  for (int32_t value : sequence) {
    if (!report(value)) return kUpdateCut;
  }
  host_.log("KlyDll_UpdateNorA done");
  return kUpdateDone;
}

int StandInUpgradeLibrary::UpdateNorW(int device_id, const wchar_t*, const char*, int size) {
  host_.log("KlyDll_UpdateNorW device=" + std::to_string(device_id) + " size=" + std::to_string(size));
  return kUpdateBadArguments;
}

}  // namespace halvex::upgrade::testing
