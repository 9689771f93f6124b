// A memory-backed IStream: the HDR PNG writer's encoder output, held until its chunks are added.
#include "output/MemoryStream.h"

#include <cstring>
#include <new>

namespace {

// The largest size the buffer may reach; beyond it a write fails as a full disk would.
std::uint64_t MaxSize() {
    // max_size depends on the element type and not on the contents, so an empty vector can answer
    // for bytes_.
    return static_cast<std::uint64_t>(std::vector<std::uint8_t>().max_size());
}

} // namespace

HRESULT STDMETHODCALLTYPE MemoryStream::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // IStream derives from ISequentialStream and that from IUnknown, so one pointer serves all
    // three.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) ||
        IsEqualIID(riid, IID_IStream)) {
        *object = static_cast<IStream*>(this);
        // The pointer handed out carries its own reference, which the caller gives back with
        // Release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE MemoryStream::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
}

ULONG STDMETHODCALLTYPE MemoryStream::Release() {
    // The count is kept in a local because references_ is gone once the object has deleted itself.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE MemoryStream::Read(void* data, ULONG size, ULONG* read) {
    if (data == nullptr && size != 0) {
        return STG_E_INVALIDPOINTER;
    }
    ULONG count = 0;
    // Seek or a shrinking SetSize can leave position_ beyond the end; the subtraction would then
    // wrap, so such a read gives 0 bytes and still S_OK. With 10 bytes held and position_ 8, a
    // read of 4 gives 2 and leaves position_ at 10.
    if (position_ < bytes_.size()) {
        const std::uint64_t available = bytes_.size() - position_;
        count = available < size ? static_cast<ULONG>(available) : size;
        std::memcpy(data, bytes_.data() + position_, count);
        position_ += count;
    }
    if (read != nullptr) {
        *read = count;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Write(const void* data, ULONG size, ULONG* written) {
    if (written != nullptr) {
        *written = 0;
    }
    if (data == nullptr && size != 0) {
        return STG_E_INVALIDPOINTER;
    }
    // Leaving here keeps an empty write beyond the end from growing the buffer.
    if (size == 0) {
        return S_OK;
    }
    // Seek accepts far positions, so the limit is checked here: resize would throw length_error
    // for them, which the handler below does not catch.
    if (position_ > MaxSize() - size) {
        return STG_E_MEDIUMFULL;
    }
    const auto* from = static_cast<const std::uint8_t*>(data);
    try {
        if (position_ == bytes_.size()) {
            // The usual case, appending: the vector's own growth keeps it linear.
            bytes_.insert(bytes_.end(), from, from + size);
        } else {
            // With 10 bytes held, 4 bytes at position 8 grow the buffer to 12; at position 20 they
            // grow it to 24, and bytes 10 to 19 become zeros. The resize comes before the copy
            // because it may move the buffer.
            if (position_ + size > bytes_.size()) {
                bytes_.resize(static_cast<std::size_t>(position_ + size));
            }
            std::memcpy(bytes_.data() + position_, from, size);
        }
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    // Reached only once the bytes are stored, so a failed write leaves the position where it was.
    position_ += size;
    if (written != nullptr) {
        *written = size;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Seek(LARGE_INTEGER move, DWORD origin,
                                             ULARGE_INTEGER* position) {
    std::int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<std::int64_t>(position_);
        break;
    case STREAM_SEEK_END:
        base = static_cast<std::int64_t>(bytes_.size());
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // Signed, so that a move can go backwards: -4 from the end of 10 bytes gives 6. A target
    // beyond the end is accepted and adds no bytes until something is written there.
    const std::int64_t target = base + move.QuadPart;
    if (target < 0) {
        return STG_E_INVALIDFUNCTION;
    }
    position_ = static_cast<std::uint64_t>(target);
    if (position != nullptr) {
        position->QuadPart = position_;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::SetSize(ULARGE_INTEGER size) {
    if (size.QuadPart > MaxSize()) {
        return STG_E_MEDIUMFULL;
    }
    try {
        // Growing appends zeros and shrinking cuts the tail off; position_ stays put either way.
        bytes_.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                               ULARGE_INTEGER*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Commit(DWORD) {
    // Write stores straight into bytes_, so nothing is waiting to be flushed.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Revert() {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE MemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT STDMETHODCALLTYPE MemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Stat(STATSTG* stat, DWORD) {
    if (stat == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    *stat = {};
    // The name stays null from the clearing above, whatever the flags ask for, so the caller has
    // no string to free.
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = bytes_.size();
    stat->grfMode = STGM_READWRITE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Clone(IStream** clone) {
    if (clone != nullptr) {
        *clone = nullptr;
    }
    return E_NOTIMPL;
}
