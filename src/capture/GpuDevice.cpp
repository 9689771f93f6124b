// Releasing an adapter's device and its pipelines.
#include "capture/GpuDevice.h"

#include "common/ComRelease.h"

void ReleaseGpuDevice(GpuDevice& gpu) {
    // Children before the device and its context.
    SafeRelease(gpu.hdrPixelShader);
    SafeRelease(gpu.hdrVertexShader);
    SafeRelease(gpu.sampler);
    SafeRelease(gpu.constantBuffer);
    SafeRelease(gpu.pixelShader);
    SafeRelease(gpu.vertexShader);
    SafeRelease(gpu.context);
    SafeRelease(gpu.device);
    SafeRelease(gpu.adapter);
}
