// WIC's PNG encoder writing a frame to a file, every HRESULT checked.
#include "WicReference.h"

#include "common/ComRelease.h"

// Writes the pixels to a PNG file through a chain of WIC calls that share one hr. After a failure
// every later step is skipped, so no call uses an object that was not created, and the function
// returns false. The stream is opened before the encoder takes it, and the frame is initialized
// before its size, format and pixels are set.
bool WicEncodePng(const void* pixels, std::uint32_t pitch, std::uint32_t width,
                  std::uint32_t height, const WICPixelFormatGUID& format,
                  const std::wstring& path) {
    ComTemp<IWICImagingFactory> factory;
    ComTemp<IWICStream> stream;
    ComTemp<IWICBitmapEncoder> encoder;
    ComTemp<IWICBitmapFrameEncode> frame;
    // A copy, because SetPixelFormat writes the format it chose back through its pointer.
    WICPixelFormatGUID asked = format;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, factory.putVoid());
    if (SUCCEEDED(hr)) {
        hr = factory->CreateStream(stream.put());
    }
    if (SUCCEEDED(hr)) {
        hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    }
    if (SUCCEEDED(hr)) {
        hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
    }
    if (SUCCEEDED(hr)) {
        hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
    }
    if (SUCCEEDED(hr)) {
        hr = encoder->CreateNewFrame(frame.put(), nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = frame->Initialize(nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = frame->SetSize(width, height);
    }
    if (SUCCEEDED(hr)) {
        hr = frame->SetPixelFormat(&asked);
    }
    // SetPixelFormat can succeed with a substitute format; the pixels would then be read in the
    // wrong layout.
    if (SUCCEEDED(hr) && !IsEqualGUID(asked, format)) {
        hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    }
    if (SUCCEEDED(hr)) {
        hr = frame->WritePixels(height, pitch, pitch * height,
                                static_cast<BYTE*>(const_cast<void*>(pixels)));
    }
    if (SUCCEEDED(hr)) {
        // The frame must be committed before the encoder, whose own commit finishes the file.
        hr = frame->Commit();
    }
    if (SUCCEEDED(hr)) {
        hr = encoder->Commit();
    }
    return SUCCEEDED(hr);
}
