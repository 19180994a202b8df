// Message boxes on the virtual PC: recorded with their texts and owner, answered at once (the first
// button, as a user pressing Enter, or an answer the control side queued).
#include "platform/virtual/pc/virtual_ui.h"
#include "platform/virtual/pc/virtual_ui_form.h"

namespace halvex::platform {
namespace {

// The answer of the first button of a message box style, as a user pressing Enter gives.
int FirstButtonAnswer(uint32_t style) {
  switch (style & 0xF) {
    case 2:  // abort, retry, ignore
      return 3;
    case 3:  // yes, no, cancel
    case message_box::kYesNo:
      return message_box::kAnswerYes;
    case 5:  // retry, cancel
      return 4;
    default:
      return message_box::kAnswerOk;
  }
}

constexpr size_t kMessageBoxesKept = 1000;
constexpr size_t kAnswersQueued = 100;

}  // namespace

int VirtualUi::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) {
  const bool on_ui_thread = IsUiThread();
  std::lock_guard lock(state_mutex_);
  int answer = FirstButtonAnswer(style);
  if (!queued_answers_.empty()) {
    answer = queued_answers_.front();
    queued_answers_.pop_front();
  }
  // Only the newest are kept: a program may repeat a box in a loop.
  if (message_boxes_.size() >= kMessageBoxesKept) message_boxes_.erase(message_boxes_.begin());
  std::string owner;
  for (VirtualForm* form : forms_) {
    if (form->VisibleLocked()) {
      owner = form->Name();
      break;
    }
  }
  message_boxes_.push_back({text, caption, style, answer, on_ui_thread, owner});
  return answer;
}

std::vector<MessageBoxRecord> VirtualUi::MessageBoxes() const {
  std::lock_guard lock(state_mutex_);
  return message_boxes_;
}

void VirtualUi::ClearMessageBoxes() {
  std::lock_guard lock(state_mutex_);
  message_boxes_.clear();
}

void VirtualUi::QueueMessageBoxAnswer(int answer) {
  std::lock_guard lock(state_mutex_);
  if (queued_answers_.size() < kAnswersQueued) queued_answers_.push_back(answer);
}

}  // namespace halvex::platform
