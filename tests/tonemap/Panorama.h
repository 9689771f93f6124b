// The HDR panoramas of blender-data as scRGB desktop frames, for the shader harness and the
// README's pictures.
#pragma once

#include <string>

#include "tonemap/VulkanHarness.h"

// Reads an EXR file, averages shrink x shrink blocks in linear light (the 1024 x 512 files become
// 256 x 128 by default) and returns an FP16 frame where 1.0 in the file is 200 nits (scRGB 2.5),
// clamped to FP16's range. Throws on a file OpenEXR cannot read.
HarnessFrame LoadPanorama(const std::string& path, int shrink = 4);
