// The first start of a version shows where the tray icon is: Windows puts a new program's icon among
// the hidden ones, so a user who has just installed would see nothing at all.
#include "tray/Main.h"
#include "tray/Main_settings.h"

namespace halvex::tray {

void TKVMForm::ShowIconHintOnce() {
  auto key = pc_.registry().OpenKey(platform::RegistryRoot::kCurrentUser, kSettingsKey, true);
  if (!key) return;
  std::string shown_for;
  if (key->ReadUnicodeString(kIconHintValue, &shown_for) && shown_for == kTrayHint) return;
  tray_->ShowBalloon(kIconHintTitle, kIconHintText);
  key->WriteUnicodeString(kIconHintValue, kTrayHint);
}

}  // namespace halvex::tray
