// Creating and releasing the render targets and staging textures of a shot.
#include "tonemap/ShotTargets.h"

#include "common/ComRelease.h"
#include "common/ScopeExit.h"
#include "common/TextureDesc.h"

namespace {

// One render target with its view and the staging texture it is read back through.
bool CreatePair(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format,
                ID3D11Texture2D*& texture, ID3D11RenderTargetView*& rtv,
                ID3D11Texture2D*& staging) {
    const D3D11_TEXTURE2D_DESC targetDesc =
        TextureDesc(width, height, format, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0);
    // CopyResource needs both textures to have the same size and compatible formats, so this
    // description repeats the target's. A staging texture can't be bound to the pipeline, hence
    // the bind flags of 0.
    const D3D11_TEXTURE2D_DESC stagingDesc =
        TextureDesc(width, height, format, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    if (FAILED(device->CreateTexture2D(&targetDesc, nullptr, &texture))) {
        // The field is set to null on failure because the caller's cleanup releases whatever the
        // record still holds.
        texture = nullptr;
        return false;
    }
    if (FAILED(device->CreateRenderTargetView(texture, nullptr, &rtv))) {
        rtv = nullptr;
        return false;
    }
    if (FAILED(device->CreateTexture2D(&stagingDesc, nullptr, &staging))) {
        staging = nullptr;
        return false;
    }
    return true;
}

} // namespace

bool CreateShotTargets(ID3D11Device* device, std::uint32_t width, std::uint32_t height,
                       bool withHdr, ShotTargets& targets) {
    ReleaseShotTargets(targets);
    // The guard is set before the first creation. If the 16-bit pair fails after the 8-bit pair
    // was made, leaving the function drops both pairs.
    ScopeExit dropPartial([&targets] { ReleaseShotTargets(targets); });
    if (!CreatePair(device, width, height, DXGI_FORMAT_B8G8R8A8_UNORM, targets.targetTexture,
                    targets.targetRtv, targets.stagingTexture)) {
        return false;
    }
    // The HDR original: PQ code values in 16 bits, upright like the SDR image.
    if (withHdr &&
        !CreatePair(device, width, height, DXGI_FORMAT_R16G16B16A16_UNORM, targets.hdrTargetTexture,
                    targets.hdrTargetRtv, targets.hdrStagingTexture)) {
        return false;
    }
    // From here on the group is complete and the guard must not fire. The size is written last, so
    // a width and height other than 0 belong to a group whose objects were all created.
    dropPartial.release();
    targets.width = width;
    targets.height = height;
    return true;
}

// This also runs on a half-filled record, from the guard in CreateShotTargets.
void ReleaseShotTargets(ShotTargets& targets) {
    SafeRelease(targets.hdrStagingTexture);
    SafeRelease(targets.hdrTargetRtv);
    SafeRelease(targets.hdrTargetTexture);
    SafeRelease(targets.stagingTexture);
    SafeRelease(targets.targetRtv);
    SafeRelease(targets.targetTexture);
    targets.width = 0;
    targets.height = 0;
}
