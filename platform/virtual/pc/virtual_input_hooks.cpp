/*
 * Puts input events in one queue and runs hook procedures for them. The thread that finds the
 * queue idle in Deliver drains it, for other threads too; each event calls Offer, which takes a
 * snapshot from Chain and asks the hooks through CallHook until one swallows. Neither queue_mutex_
 * nor hooks_mutex_ is held while an event or a procedure runs, so a procedure may deliver input or
 * remove hooks itself.
 */
#include "platform/virtual/pc/virtual_input_hooks.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace halvex::platform {

// Shared ownership keeps an entry alive after removal, while a snapshot or a late step still uses
// it. The flag and the counter are atomic because they are used outside hooks_mutex_.
struct VirtualInputHooks::Entry {
  bool mouse = false;
  MouseHookProc mouse_proc;
  KeyboardHookProc key_proc;
  std::atomic<bool> removed{false};
  std::atomic<int> timeouts{0};
};

// The program's handle: destroying it removes the hook. It refers to the VirtualInputHooks, which
// must outlive it.
class VirtualInputHooks::Installed_ : public InputHook {
 public:
  Installed_(VirtualInputHooks& hooks, std::shared_ptr<Entry> entry)
      : hooks_(hooks), entry_(std::move(entry)) {}
  ~Installed_() override { hooks_.Remove(entry_); }

 private:
  VirtualInputHooks& hooks_;
  std::shared_ptr<Entry> entry_;
};

VirtualInputHooks::~VirtualInputHooks() = default;

void VirtualInputHooks::SetRunner(Runner runner, std::function<bool()> is_ui_thread) {
  std::lock_guard lock(hooks_mutex_);
  runner_ = std::move(runner);
  is_ui_thread_ = std::move(is_ui_thread);
}

std::unique_ptr<InputHook> VirtualInputHooks::InstallMouse(MouseHookProc proc) {
  return Install(true, std::move(proc), {});
}

std::unique_ptr<InputHook> VirtualInputHooks::InstallKeyboard(KeyboardHookProc proc) {
  return Install(false, {}, std::move(proc));
}

std::unique_ptr<InputHook> VirtualInputHooks::Install(bool mouse, MouseHookProc mouse_proc,
                                                      KeyboardHookProc key_proc) {
  std::lock_guard lock(hooks_mutex_);
  // One hook of each kind at most: a second gets an empty handle and the first stays.
  if (std::any_of(hooks_.begin(), hooks_.end(), [&](const auto& e) { return e->mouse == mouse; })) return {};
  auto entry = std::make_shared<Entry>();
  entry->mouse = mouse;
  entry->mouse_proc = std::move(mouse_proc);
  entry->key_proc = std::move(key_proc);
  hooks_.push_back(entry);
  return std::make_unique<Installed_>(*this, std::move(entry));
}

void VirtualInputHooks::Remove(const std::shared_ptr<Entry>& entry) {
  // Set before the lock is taken, so a step still waiting in the runner skips the procedure as
  // early as possible.
  entry->removed.store(true);
  std::lock_guard lock(hooks_mutex_);
  std::erase(hooks_, entry);
}

// The program still holds its handles; destroying one later finds no entry to erase and changes
// nothing.
void VirtualInputHooks::DropAll() {
  std::lock_guard lock(hooks_mutex_);
  for (const auto& entry : hooks_) entry->removed.store(true);
  hooks_.clear();
}

bool VirtualInputHooks::Installed() const {
  std::lock_guard lock(hooks_mutex_);
  return !hooks_.empty();
}

// Returns a copy, so hooks can come and go while the event is being offered.
std::vector<std::shared_ptr<VirtualInputHooks::Entry>> VirtualInputHooks::Chain(bool mouse) const {
  std::lock_guard lock(hooks_mutex_);
  std::vector<std::shared_ptr<Entry>> chain;
  for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it) {
    if ((*it)->mouse == mouse) chain.push_back(*it);
  }
  return chain;
}

void VirtualInputHooks::Deliver(std::function<void()> event) {
  std::unique_lock lock(queue_mutex_);
  uint64_t ticket = next_ticket_++;
  queue_.emplace_back(ticket, std::move(event));
  if (draining_) {
    // Waiting would deadlock in both cases: the draining thread would wait for itself, and the UI
    // thread may be needed by the hook procedure that the drainer is waiting for.
    bool may_wait = drainer_ != std::this_thread::get_id() && !(is_ui_thread_ && is_ui_thread_());
    if (may_wait) queue_done_.wait(lock, [&] { return finished_ticket_ > ticket; });
    return;
  }
  draining_ = true;
  drainer_ = std::this_thread::get_id();
  while (!queue_.empty()) {
    auto [number, next] = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked so that the event can itself call Deliver; what it adds is handled by this same
    // loop.
    lock.unlock();
    next();
    lock.lock();
    finished_ticket_ = number + 1;
    queue_done_.notify_all();
  }
  // Cleared under the same lock that saw the queue empty, so no event can slip in and stay
  // unhandled.
  draining_ = false;
  drainer_ = {};
}

bool VirtualInputHooks::CallHook(const std::shared_ptr<Entry>& entry,
                                 const std::function<HookVerdict()>& call, HookVerdict* verdict) {
  Runner runner;
  {
    std::lock_guard lock(hooks_mutex_);
    // Copied so that the lock is free while the procedure runs.
    runner = runner_;
  }
  if (!runner) {
    *verdict = call();
    return true;
  }
  // A step that starts after its time-out does nothing. A mutex and condition variable, not
  // std::atomic::wait: the MinGW library's wait without futexes can miss the notify and never return.
  struct Call {
    enum Phase { kWaiting, kRunning, kFinished, kGivenUp };
    std::mutex mutex;
    std::condition_variable finished;
    Phase phase = kWaiting;
    HookVerdict result = HookVerdict::kPass;
  };
  // Shared with the step, which may outlive this call after a time-out.
  auto state = std::make_shared<Call>();
  RunResult run = runner(
      [state, entry, call] {
        {
          std::lock_guard lock(state->mutex);
          if (state->phase != Call::kWaiting) return;
          state->phase = Call::kRunning;
        }
        // The hook may have been removed while the step waited its turn.
        HookVerdict result = entry->removed.load() ? HookVerdict::kPass : call();
        std::lock_guard lock(state->mutex);
        state->result = result;
        state->phase = Call::kFinished;
        state->finished.notify_all();
      },
      kHookTimeoutMs);
  // Whoever takes this lock first decides: a step not yet started is given up below, one already
  // running is left to finish.
  std::unique_lock lock(state->mutex);
  if (run == RunResult::kDone) {
    state->finished.wait(lock, [&] { return state->phase == Call::kFinished; });
    *verdict = state->result;
    return true;
  }
  // Not done in time (or the loop has ended): the event goes on without this hook's answer; one still
  // running finishes on its own and counts for nothing.
  if (state->phase == Call::kWaiting) state->phase = Call::kGivenUp;
  lock.unlock();
  if (run == RunResult::kRefused) return true;  // the message loop has ended: nobody hooks any more
  timed_out_.fetch_add(1);
  // Time-outs add up over the hook's life and an answer in time does not reset them: on the third,
  // fetch_add returns 2 and the entry is removed.
  if (entry->timeouts.fetch_add(1) + 1 >= kHookTimeoutsRemoved) Remove(entry);
  return false;
}

// The first swallow ends the round, so older hooks do not see the event. A time-out counts as no
// answer and the next hook is asked.
HookVerdict VirtualInputHooks::Offer(const MouseHookEvent& event) {
  for (const auto& entry : Chain(true)) {
    HookVerdict verdict = HookVerdict::kPass;
    // The event by value: a procedure passed over may still be running after this returns.
    if (CallHook(
            entry, [entry, event] { return entry->mouse_proc(event); }, &verdict) &&
        verdict == HookVerdict::kSwallow)
      return verdict;
  }
  return HookVerdict::kPass;
}

HookVerdict VirtualInputHooks::Offer(const KeyHookEvent& event) {
  for (const auto& entry : Chain(false)) {
    HookVerdict verdict = HookVerdict::kPass;
    // The lambda holds the entry, so the procedure stays alive for a step that runs late.
    if (CallHook(
            entry, [entry, event] { return entry->key_proc(event); }, &verdict) &&
        verdict == HookVerdict::kSwallow)
      return verdict;
  }
  return HookVerdict::kPass;
}

}  // namespace halvex::platform
