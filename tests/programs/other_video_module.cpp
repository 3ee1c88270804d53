// A video encoder's module of another interface, as one left from another
// build would be: the program must refuse it before it calls anything else.
#include "host/video_module.h"

extern "C" __attribute__((visibility("default"))) const DawnVideoModule* dawn_video_module() {
  static DawnVideoModule module{};
  module.abi = kDawnVideoModuleAbi + 1;
  return &module;
}
