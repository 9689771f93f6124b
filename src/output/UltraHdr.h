// The JPEG of a shot with its gain map: Ultra HDR's XMP (hdrgm) and ISO 21496-1's metadata, the
// map as the second image of an MPF index. Needs no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/GainMap.h"
#include "output/JpegEncode.h"

// What the segments begin with.
inline constexpr char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/"; // then a 0 byte
inline constexpr char kIsoGainMapUrn[] = "urn:iso:std:iso:ts:21496:-1"; // then a 0 byte
inline constexpr char kMpfIdentifier[] = "MPF";                         // then a 0 byte

// The APP1 data of the primary image's XMP: the hdrgm version and the directory of the two
// images, the gain map's length in bytes.
std::vector<std::uint8_t> PrimaryXmpSegment(std::size_t gainMapLength);
// The APP1 data of the gain map image's XMP: every hdrgm value.
std::vector<std::uint8_t> GainMapXmpSegment(const GainMapValues& values);
// The APP2 data of ISO 21496-1: in the primary image the versions alone, in the gain map image
// the whole metadata, one channel, in the base image's colour space.
std::vector<std::uint8_t> IsoVersionSegment();
std::vector<std::uint8_t> IsoMetadataSegment(const GainMapValues& values);
// The APP2 data of the MPF index: the primary image (primarySize bytes, from the file's start)
// and the gain map (gainMapSize bytes, gainMapOffset from the index's TIFF header).
std::vector<std::uint8_t> MpfSegment(std::uint32_t primarySize, std::uint32_t gainMapSize,
                                     std::uint32_t gainMapOffset);

struct UltraHdrSettings {
    int quality = kJpegDefaultQuality; // the base image's
    int mapQuality = kGainMapQuality;
    bool optimize = true; // JpegEncodeSettings::optimize, for both images
    std::function<bool()> keepGoing;
};

// The whole file: the base image (and, with map, its gain map behind it) in out. Without a map
// it is a plain JPEG with no segment beyond JFIF.
JpegEncodeResult EncodeShotJpeg(const JpegImage& base, const GainMap* map,
                                const UltraHdrSettings& settings, std::vector<std::uint8_t>& out);
