// The handles and files that VirtualDrives hands out.
#pragma once

#include <memory>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/virtual/cable/cable_endpoint.h"
#include "platform/virtual/pc/virtual_drives.h"

namespace halvex::platform {

// "\\.\X:" of a plain drive: answered by AnswerPlainDrive.
std::unique_ptr<DriveHandle> MakePlainDriveHandle(const VirtualDriveConfig& drive,
                                                  std::shared_ptr<PassThroughLog> log,
                                                  std::shared_ptr<VirtualDriveState> state);
// "\\.\X:" of a cable unit: every request becomes one COMMAND to the end, until the end is unplugged;
// from then on every request fails with `vanished_error`.
std::unique_ptr<DriveHandle> MakeCableDriveHandle(std::shared_ptr<CableEndpoint> end, uint8_t unit,
                                                  std::shared_ptr<PassThroughLog> log,
                                                  std::shared_ptr<VirtualDriveState> state,
                                                  uint32_t vanished_error);

// Open.bin of a cable unit over the end's file channel; null (with *error) when the end refuses it or
// another handle holds it. Dead with `vanished_error` once the end is unplugged.
std::unique_ptr<UnbufferedFile> OpenCableFile(std::shared_ptr<CableEndpoint> end, uint8_t unit,
                                              UnbufferedOpen how, std::shared_ptr<VirtualDriveState> state,
                                              uint32_t vanished_error, uint32_t* error);
// An unbuffered view of an ordinary file of the PC.
std::unique_ptr<UnbufferedFile> MakeUnbufferedFile(std::unique_ptr<File> file);

// The alignment rule of unbuffered I/O.
bool SectorAligned(uint64_t position, uint32_t length, const void* buffer);

}  // namespace halvex::platform
