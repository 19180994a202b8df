// Arbitrary request frames from a PC into the cable model, on either end: CDBs, data and Open.bin
// traffic the firmware must survive. Each frame's first payload byte is taken for the unit as the
// PC would send it; the end alternates with the low bit of the frame's length.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cable/cable.h"
#include "platform/virtual/cable/cable_protocol.h"

namespace cp = halvex::platform::cable_protocol;

namespace {

void Dispatch(halvex::platform::CableEndpoint& end, const cp::Request& request) {
  if (std::holds_alternative<cp::DescribeRequest>(request)) {
    end.Describe();
  } else if (const auto* c = std::get_if<cp::CommandRequest>(&request)) {
    end.Command(c->unit, std::span(c->cdb.data(), c->cdb_length), c->direction, c->data, c->transfer_length);
  } else if (const auto* o = std::get_if<cp::FileOpenRequest>(&request)) {
    end.FileOpen(o->unit, o->create);
  } else if (const auto* w = std::get_if<cp::FileWriteRequest>(&request)) {
    end.FileWrite(w->unit, w->offset, w->data);
  } else if (const auto* r = std::get_if<cp::FileReadRequest>(&request)) {
    end.FileRead(r->unit, r->offset, r->length);
  } else if (const auto* k = std::get_if<cp::FileCloseRequest>(&request)) {
    end.FileClose(k->unit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  halvex::cable::Cable cable;
  cable.RequestIsoSectors(0, 16, 4);
  cp::FrameReader reader;
  reader.Feed(std::span(data, size));
  while (std::optional<cp::Frame> frame = reader.Next()) {
    std::optional<cp::Request> request = cp::DecodeRequest(*frame);
    if (request) Dispatch(cable.end(static_cast<int>(frame->payload.size() & 1)), *request);
  }
  return 0;
}
