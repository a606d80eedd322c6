// Which device files make the window ask OpenGL what draws: without one of them GL can only
// be software, and the window paints on the CPU without opening a GL context to find out.
#include "host/gpu_probe.h"

#include <gtest/gtest.h>

TEST(GpuProbe, OnlyAGraphicsProcessorsDeviceFileCallsForTheProbe) {
  struct Case {
    std::vector<std::filesystem::path> devices;
    bool gpu;
  };
  const Case cases[] = {
      {{}, false},
      {{"/dev/null", "/dev/tty0", "/dev/shm", "/dev/dri"}, false},
      {{"/dev/null", "/dev/dri/renderD128"}, true},
      {{"/dev/dri/card0"}, false},  // a display controller alone (simpledrm) has no GL of its own
      {{"/dev/dri/card1", "/dev/dri/renderD129"}, true},
      {{"/dev/nvidiactl", "/dev/nvidia0"}, true},  // NVIDIA's driver without its DRM module
      {{"/dev/nvidiactl", "/dev/nvidia-modeset"}, false},
      {{"/dev/dxg"}, true},          // WSL's GPU
      {{"/tmp/renderD128"}, false},  // only where the kernel puts them
      {{"/dev/dri/renderD"}, false},
  };
  for (const Case& c : cases) {
    std::string listed;
    for (const auto& d : c.devices) listed += d.string() + " ";
    EXPECT_EQ(lists_gpu_device(c.devices), c.gpu) << listed;
  }
}
