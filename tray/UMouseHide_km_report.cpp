#include "tray/UMouseHide_km_report.h"

#include "tray/vendor_request.h"

namespace halvex::tray {
namespace {

constexpr uint8_t kInputReport = 0xCC;
enum Byte : size_t {
  kSelector = 3,
  kKind = 4,
  kModifiers = 5,
  kKey = 6,
  kButtons = 7,
  kDx = 8,
  kDy = 9,
  kWheel = 10
};

void SetBit(uint8_t& byte, uint8_t bit, bool on) {
  byte = static_cast<uint8_t>(on ? byte | bit : byte & ~bit);
}

}  // namespace

KmReport::KmReport() : request_(InputReportRequest()) {}

void KmReport::BeginKeyboard() {
  request_.cdb[kSelector] = kInputReport;
  request_.cdb[kKind] = km_report_kind::kKeyboard;
}

void KmReport::BeginMouse() {
  request_.cdb[kSelector] = kInputReport;
  request_.cdb[kKind] = km_report_kind::kMouse;
  request_.cdb[kDx] = request_.cdb[kDy] = request_.cdb[kWheel] = 0;
}

void KmReport::SetModifier(uint8_t bit, bool held) {
  SetBit(request_.cdb[kModifiers], bit, held);
}

void KmReport::SetKey(uint8_t usage) {
  request_.cdb[kKey] = usage;
}

void KmReport::SetButton(uint8_t bit, bool held) {
  SetBit(request_.cdb[kButtons], bit, held);
}

void KmReport::ClearButtons() {
  request_.cdb[kButtons] = 0;
}

void KmReport::SetMovement(int8_t dx, int8_t dy) {
  // The cast keeps the two's complement bits: -5 travels as 0xFB.
  request_.cdb[kDx] = static_cast<uint8_t>(dx);
  request_.cdb[kDy] = static_cast<uint8_t>(dy);
}

void KmReport::SetWheel(uint8_t wheel) {
  request_.cdb[kWheel] = wheel;
}

void KmReport::ReleaseAll() {
  // Bytes 5 to 10 are cleared; the selector and the kind stay.
  for (size_t byte = kModifiers; byte <= kWheel; ++byte) request_.cdb[byte] = 0;
}

void KmReport::ResetKeyboard() {
  request_.cdb[kModifiers] = request_.cdb[kKey] = 0;
}

platform::PassThroughRequest KmReport::KeyboardRelease() {
  KmReport report;
  report.BeginKeyboard();
  return report.request();
}

platform::PassThroughRequest KmReport::MouseRelease() {
  KmReport report;
  report.BeginMouse();
  return report.request();
}

void KmReport::Send(platform::DriveHandle* drive) const {
  if (drive) drive->PassThrough(request_, {});
}

void KmReport::SendRelease(platform::DriveHandle* drive) {
  // Clearing comes first because the Begin calls leave modifiers, key and buttons as they were.
  ReleaseAll();
  BeginKeyboard();
  Send(drive);
  BeginMouse();
  Send(drive);
}

}  // namespace halvex::tray
