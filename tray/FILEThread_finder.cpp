#include "tray/FILEThread_finder.h"

#include "platform/utf8.h"
#include "tray/FILEThread_messages.h"

namespace halvex::tray {
namespace {

constexpr size_t kMaxRefusalsListed = 10;

bool NameFits(const std::string& name) {
  // The limit counts UTF-16 units, not UTF-8 bytes: "é" takes two bytes but counts as one.
  return platform::Utf16FromUtf8(name).size() <= kMaxFileNameUnits;
}

std::string TooLong() {
  return "its name is longer than " + std::to_string(kMaxFileNameUnits) + " characters";
}

// Queues a folder; false (with the refusal noted) when its name is too long, and then neither it nor
// anything inside it is walked: every name inside would be longer still.
bool AddFolder(const std::string& full_path, const std::string& base, DropPlan* plan) {
  // The path must begin with base: "C:\a\b\" with base "C:\a\" gives "b\".
  std::string name = full_path.substr(base.size());
  if (!NameFits(name)) {
    plan->refused.push_back({full_path, TooLong()});
    return false;
  }
  plan->entries.push_back({name, name, true});
  return true;
}

void AddFile(const std::string& full_path, uint64_t size, const std::string& base, DropPlan* plan) {
  std::string name = full_path.substr(base.size());
  if (!NameFits(name)) {
    plan->refused.push_back({full_path, TooLong()});
  } else if (size > kMaxSendableSize) {
    plan->refused.push_back({full_path, "it is 4 GiB or larger"});
  } else {
    plan->entries.push_back({full_path, name, false});
  }
}

}  // namespace

void Finder(platform::Files& files, const std::string& base, const std::string& folder, DropPlan* plan) {
  std::vector<platform::FolderEntry> listing;
  if (!files.ListFolder(folder, &listing)) {
    // The folder goes, empty: the user learns that its contents stay behind.
    plan->refused.push_back({folder, "its contents cannot be listed"});
    return;
  }
  for (const auto& entry : listing) {
    if (!entry.IsFolder()) continue;
    std::string sub = folder + entry.name + "\\";
    // A junction or a folder link is not walked: it may lead back up the tree (a loop without end) or
    // to a whole drive.
    if ((entry.attributes & platform::file_attribute::kReparsePoint) != 0) {
      plan->refused.push_back({sub, "it is a link to another folder"});
      continue;
    }
    if (AddFolder(sub, base, plan)) Finder(files, base, sub, plan);
  }
  for (const auto& entry : listing) {
    if (!entry.IsFolder()) AddFile(folder + entry.name, entry.size, base, plan);
  }
}

DropPlan PlanDrop(platform::Files& files, const std::vector<std::string>& paths) {
  DropPlan plan;
  for (const std::string& dropped : paths) {
    std::string path = dropped;
    while (path.size() > 1 && path.back() == '\\') path.pop_back();
    size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos || path.back() == ':') {
      plan.refused.push_back({dropped, "a whole drive is not sent"});
      continue;
    }
    std::string base = path.substr(0, cut + 1);
    if (files.IsFolder(path + "\\") && files.IsDriveRoot(path + "\\")) {
      plan.refused.push_back({dropped, "it leads to a whole drive, which is not sent"});
      continue;
    }
    plan.base_folder = base;
    if (files.IsFolder(path + "\\")) {
      if (AddFolder(path + "\\", base, &plan)) Finder(files, base, path + "\\", &plan);
      continue;
    }
    // A file that cannot be opened now is queued all the same: the file thread reports it in turn.
    uint64_t size = 0;
    if (auto file = files.Open(path, platform::OpenMode::kReadExisting)) size = file->Size();
    AddFile(path, size, base, &plan);
  }
  return plan;
}

std::string DropRefusalMessage(const std::vector<DropRefusal>& refused) {
  std::string text = "Not sent:";
  for (size_t i = 0; i < refused.size() && i < kMaxRefusalsListed; ++i)
    text += "\n" + refused[i].path + " (" + refused[i].reason + ")";
  // With 12 refusals, ten are listed and the text ends in "and 2 more."
  if (refused.size() > kMaxRefusalsListed)
    text += "\nand " + std::to_string(refused.size() - kMaxRefusalsListed) + " more.";
  return text;
}

}  // namespace halvex::tray
