/*
 * Both accessors share one static pointer, so a new holder replaces the old.
 */
#include "base/cloud_data.h"

namespace {
CloudDataHost*& Slot() {
  static CloudDataHost* host = nullptr;
  return host;
}
}  // namespace

CloudDataHost* CloudDataHost::Current() { return Slot(); }
void CloudDataHost::SetCurrent(CloudDataHost* host) { Slot() = host; }
