// The memory stream under the HDR PNG writer's encoder: it must keep what an encoder writes,
// wherever it seeks, as a file stream would.
#include "output/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/ComRelease.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

LARGE_INTEGER Offset(std::int64_t value) {
    LARGE_INTEGER offset;
    offset.QuadPart = value;
    return offset;
}

std::uint64_t Position(IStream* stream) {
    ULARGE_INTEGER position = {};
    EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_CUR, &position), S_OK);
    return position.QuadPart;
}

TEST(MemoryStream, KeepsManySmallWritesInOrder) {
    ComTemp<MemoryStream> stream(new MemoryStream);
    Bytes expected;
    // 200,000 writes of 1 to 7 bytes, about as an encoder writes a large image.
    for (std::uint32_t i = 0; i < 200000; ++i) {
        const std::uint8_t part[7] = {
            std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), 1, 2, 3, 4};
        const ULONG size = 1 + i % 7;
        ULONG written = 0;
        ASSERT_EQ(stream->Write(part, size, &written), S_OK);
        ASSERT_EQ(written, size);
        expected.insert(expected.end(), part, part + size);
    }
    EXPECT_EQ(stream->bytes(), expected);
    EXPECT_EQ(Position(stream.get()), expected.size());
    STATSTG stat = {};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, expected.size());

    // Read back from the start, then nothing is left.
    ASSERT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    Bytes back(expected.size() + 10);
    ULONG read = 0;
    ASSERT_EQ(stream->Read(back.data(), static_cast<ULONG>(back.size()), &read), S_OK);
    EXPECT_EQ(read, expected.size());
    back.resize(read);
    EXPECT_EQ(back, expected);
    ASSERT_EQ(stream->Read(back.data(), 1, &read), S_OK);
    EXPECT_EQ(read, 0u);
}

TEST(MemoryStream, SeeksAndOverwritesLikeAFile) {
    ComTemp<MemoryStream> stream(new MemoryStream);
    const std::uint8_t abc[] = {'a', 'b', 'c', 'd'};
    ASSERT_EQ(stream->Write(abc, 4, nullptr), S_OK);

    // Overwriting inside keeps the size; writing past the end leaves zeros in the gap.
    ULARGE_INTEGER position = {};
    ASSERT_EQ(stream->Seek(Offset(-3), STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 1u);
    ASSERT_EQ(stream->Write("X", 1, nullptr), S_OK);
    EXPECT_EQ(stream->bytes(), (Bytes{'a', 'X', 'c', 'd'}));
    ASSERT_EQ(stream->Seek(Offset(3), STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 5u);
    EXPECT_EQ(stream->bytes().size(), 4u);
    ASSERT_EQ(stream->Write("YZ", 2, nullptr), S_OK);
    EXPECT_EQ(stream->bytes(), (Bytes{'a', 'X', 'c', 'd', 0, 'Y', 'Z'}));

    // Before the start is refused and leaves the position.
    EXPECT_EQ(stream->Seek(Offset(-8), STREAM_SEEK_END, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(Position(stream.get()), 7u);

    ULARGE_INTEGER size = {};
    size.QuadPart = 2;
    ASSERT_EQ(stream->SetSize(size), S_OK);
    EXPECT_EQ(stream->bytes(), (Bytes{'a', 'X'}));

    // The interfaces an encoder asks for, each with its own reference.
    for (REFIID iid : {IID_IUnknown, IID_ISequentialStream, IID_IStream}) {
        void* object = nullptr;
        ASSERT_EQ(stream->QueryInterface(iid, &object), S_OK);
        static_cast<IUnknown*>(object)->Release();
    }
    // Not null, so the test sees the stream clear it.
    int marker = 0;
    void* other = &marker;
    EXPECT_EQ(stream->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(stream->AddRef(), 2u);
    EXPECT_EQ(stream->Release(), 1u);
}

} // namespace
