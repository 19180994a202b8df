// The virtual window system's gauge, animation and report list. Each keeps its state under the
// UI's state lock, like the labels and buttons, so any thread may take a snapshot.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_gauge.h"

namespace halvex::platform {

struct ControlSnapshot;

class VirtualGauge : public Gauge {
 public:
  VirtualGauge(std::mutex& mutex, std::string name) : mutex_(mutex), name_(std::move(name)) {}
  const std::string& Name() const override { return name_; }
  void SetMaxValue(int32_t max_value) override;
  int32_t MaxValue() override;
  void SetProgress(int32_t progress) override;
  int32_t Progress() override;
  ControlSnapshot SnapshotLocked() const;

 private:
  std::mutex& mutex_;
  const std::string name_;
  GaugeValues values_;
};

// The virtual PC has the system's file-copy clip.
class VirtualAnimation : public Animation {
 public:
  VirtualAnimation(std::mutex& mutex, std::string name) : mutex_(mutex), name_(std::move(name)) {}
  const std::string& Name() const override { return name_; }
  bool Available() override { return true; }
  void SetActive(bool active) override;
  bool Active() override;
  ControlSnapshot SnapshotLocked() const;

 private:
  std::mutex& mutex_;
  const std::string name_;
  bool active_ = false;
};

class VirtualListView : public ListView {
 public:
  VirtualListView(std::mutex& mutex, std::string name, std::vector<std::string> columns)
      : mutex_(mutex), name_(std::move(name)), columns_(std::move(columns)) {}
  const std::string& Name() const override { return name_; }
  void AddItem(const std::string& caption, const std::vector<std::string>& sub_items) override;
  size_t Count() override;
  std::string Caption(size_t index) override;
  void DeleteItem(size_t index) override;
  void Clear() override;
  ControlSnapshot SnapshotLocked() const;

 private:
  std::mutex& mutex_;
  const std::string name_;
  const std::vector<std::string> columns_;
  std::vector<std::pair<std::string, std::vector<std::string>>> items_;
};

}  // namespace halvex::platform
