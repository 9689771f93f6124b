// A reader of our own for the JPEG shot's structure: its segments, the MPF index, both XMP packets
// and the ISO 21496-1 metadata, each field as stored, so tests check what a viewer would read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct JpegSegments {
    bool ok = false; // SOI, then well-formed segments up to SOS
    std::string xmp; // the APP1 XMP packet, behind its namespace
    bool hasIso = false;
    std::vector<std::uint8_t> iso; // the APP2 ISO 21496-1 data behind its URN
    bool hasMpf = false;
    std::size_t mpfTiffStart = 0;  // the offset of the MPF index's TIFF header in the image
    std::vector<std::uint8_t> mpf; // the APP2 MPF data behind "MPF\0"
    int app2Count = 0;
};

// The segments of the JPEG image that starts at offset in file.
JpegSegments ReadJpegSegments(const std::vector<std::uint8_t>& file, std::size_t offset = 0);

struct MpfEntry {
    std::uint32_t attribute = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint16_t dependent1 = 0;
    std::uint16_t dependent2 = 0;
};

struct MpfIndex {
    bool ok = false;
    std::string version;
    std::uint32_t numberOfImages = 0;
    std::vector<MpfEntry> entries;
};

// The big-endian MPF index (the data behind "MPF\0").
MpfIndex ReadMpfIndex(const std::vector<std::uint8_t>& mpf);

// Every attribute name="value" in an XMP packet, by its qualified name ("hdrgm:GainMapMin"); a
// name given twice keeps its first value, and *duplicates counts the others.
std::map<std::string, std::string> XmpAttributes(const std::string& xmp, int* duplicates = nullptr);

struct IsoMetadata {
    bool ok = false;
    std::uint16_t minimumVersion = 0xFFFF;
    std::uint16_t writerVersion = 0xFFFF;
    std::uint8_t flags = 0;
    double baseHeadroom = 0.0;
    double alternateHeadroom = 0.0;
    int channels = 0;
    double gainMapMin[3] = {};
    double gainMapMax[3] = {};
    double gamma[3] = {};
    double baseOffset[3] = {};
    double alternateOffset[3] = {};
    std::size_t size = 0; // the bytes the fields took; the data should hold no more
};

// The whole ISO 21496-1 metadata (versions, flags, headrooms, per-channel fractions).
IsoMetadata ReadIsoMetadata(const std::vector<std::uint8_t>& iso);

// Where the gain map's JPEG starts in file: behind the primary, as its MPF index's second entry
// says; 0 when the file has no such index of two images.
std::size_t GainMapStartOf(const std::vector<std::uint8_t>& file);
