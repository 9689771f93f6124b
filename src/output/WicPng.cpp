// Factory and encoder set-up for the PNG writers, and the end of a write.
#include "output/WicPng.h"

#include "app/LogLine.h"
#include "output/OutputMessages.h"

bool CreateWicFactory(ComTemp<IWICImagingFactory>& factory) {
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, factory.putVoid()))) {
        LogLine(MSG_WIC_CREATE_FAILED);
        return false;
    }
    return true;
}

HRESULT StartPngFrame(IWICImagingFactory* factory, IStream* stream,
                      ComTemp<IWICBitmapEncoder>& encoder, ComTemp<IWICBitmapFrameEncode>& frame) {
    HRESULT hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
    if (SUCCEEDED(hr)) {
        hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    }
    if (SUCCEEDED(hr)) {
        hr = encoder->CreateNewFrame(frame.put(), nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = frame->Initialize(nullptr);
    }
    return hr;
}

bool FinishPngFile(HRESULT hr, ShotTempFile& temp, const std::wstring& path,
                   const ShotNaming& naming, std::wstring* writtenPath) {
    std::wstring finalPath;
    if (SUCCEEDED(hr)) {
        hr = temp.MoveIntoFreeName(path, naming, &finalPath);
    }
    if (FAILED(hr)) {
        LogLine(MSG_PNG_WRITE_FAILED, static_cast<unsigned int>(hr));
        return false;
    }
    if (writtenPath != nullptr) {
        *writtenPath = finalPath;
    }
    return true;
}
