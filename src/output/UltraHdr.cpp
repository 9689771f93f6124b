// Writing the gain map's metadata in both forms and putting the two images into one file: the
// map is encoded first, so that the primary's XMP can give its length, and the MPF index is
// filled in once the primary's own length is known.
#include "output/UltraHdr.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

std::vector<std::uint8_t> WithPrefix(const char* prefix, const std::string& text) {
    std::vector<std::uint8_t> out(prefix, prefix + std::strlen(prefix) + 1);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutU16(out, value >> 16);
    PutU16(out, value & 0xFFFF);
}

void SetU32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// A value as numerator and denominator; the values are already whole multiples of it.
void PutRational(std::vector<std::uint8_t>& out, double value) {
    PutU32(out, static_cast<std::uint32_t>(
                    static_cast<std::int32_t>(std::lround(value * kGainMapDenominator))));
    PutU32(out, static_cast<std::uint32_t>(kGainMapDenominator));
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

constexpr char kXmpStart[] =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"ZUNO\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
constexpr char kXmpEnd[] = " </rdf:RDF>\n</x:xmpmeta>\n";

// Where the MPF index's offsets start: behind the segment's identifier, at its TIFF header.
constexpr std::size_t kMpfTiffStart = sizeof(kMpfIdentifier);
// The segment's layout: TIFF header (8), IFD count (2), three entries (36), next IFD (4), then
// the two 16-byte image entries.
constexpr std::uint32_t kMpfEntriesOffset = 8 + 2 + 3 * 12 + 4;

// The offset of the MPF segment's data in a JPEG made by EncodeJpeg: among the segments in front
// of the first table, the APP2 that starts with the identifier; 0 when there is none.
std::size_t FindMpfData(const std::vector<std::uint8_t>& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const int marker = jpeg[at + 1];
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker < 0xE0 || marker > 0xEF || length < 2) {
            return 0;
        }
        if (marker == 0xE2 && at + 4 + sizeof(kMpfIdentifier) <= jpeg.size() &&
            std::memcmp(jpeg.data() + at + 4, kMpfIdentifier, sizeof(kMpfIdentifier)) == 0) {
            return at + 4;
        }
        at += 2 + length;
    }
    return 0;
}

} // namespace

std::vector<std::uint8_t> PrimaryXmpSegment(std::size_t gainMapLength) {
    std::string text = kXmpStart;
    text += "  <rdf:Description rdf:about=\"\"\n"
            "    xmlns:Container=\"http://ns.google.com/photos/1.0/container/\"\n"
            "    xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\"\n"
            "    xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\"\n"
            "    hdrgm:Version=\"1.0\">\n"
            "   <Container:Directory>\n"
            "    <rdf:Seq>\n"
            "     <rdf:li rdf:parseType=\"Resource\">\n"
            "      <Container:Item Item:Semantic=\"Primary\" Item:Mime=\"image/jpeg\"/>\n"
            "     </rdf:li>\n"
            "     <rdf:li rdf:parseType=\"Resource\">\n"
            "      <Container:Item Item:Semantic=\"GainMap\" Item:Mime=\"image/jpeg\" "
            "Item:Length=\"";
    text += std::to_string(gainMapLength);
    text += "\"/>\n"
            "     </rdf:li>\n"
            "    </rdf:Seq>\n"
            "   </Container:Directory>\n"
            "  </rdf:Description>\n";
    text += kXmpEnd;
    return WithPrefix(kXmpNamespace, text);
}

std::vector<std::uint8_t> GainMapXmpSegment(const GainMapValues& values) {
    std::string text = kXmpStart;
    text += "  <rdf:Description rdf:about=\"\"\n"
            "    xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\"\n"
            "    hdrgm:Version=\"1.0\"\n";
    const struct {
        const char* name;
        double value;
    } fields[] = {
        {"GainMapMin", values.gainMapMin},
        {"GainMapMax", values.gainMapMax},
        {"Gamma", values.gamma},
        {"OffsetSDR", values.offsetSdr},
        {"OffsetHDR", values.offsetHdr},
        {"HDRCapacityMin", values.hdrCapacityMin},
        {"HDRCapacityMax", values.hdrCapacityMax},
    };
    for (const auto& field : fields) {
        text += "    hdrgm:";
        text += field.name;
        text += "=\"" + Number(field.value) + "\"\n";
    }
    text += "    hdrgm:BaseRenditionIsHDR=\"False\"/>\n";
    text += kXmpEnd;
    return WithPrefix(kXmpNamespace, text);
}

std::vector<std::uint8_t> IsoVersionSegment() {
    std::vector<std::uint8_t> out = WithPrefix(kIsoGainMapUrn, "");
    PutU16(out, 0); // the lowest reader version that understands it
    PutU16(out, 0); // the writer's version
    return out;
}

std::vector<std::uint8_t> IsoMetadataSegment(const GainMapValues& values) {
    std::vector<std::uint8_t> out = IsoVersionSegment();
    // One channel (bit 7 clear); the gain applies in the base image's colour space (bit 6).
    out.push_back(0x40);
    PutRational(out, values.hdrCapacityMin); // base_hdr_headroom
    PutRational(out, values.hdrCapacityMax); // alternate_hdr_headroom
    PutRational(out, values.gainMapMin);
    PutRational(out, values.gainMapMax);
    PutRational(out, values.gamma);
    PutRational(out, values.offsetSdr); // base_offset
    PutRational(out, values.offsetHdr); // alternate_offset
    return out;
}

std::vector<std::uint8_t> MpfSegment(std::uint32_t primarySize, std::uint32_t gainMapSize,
                                     std::uint32_t gainMapOffset) {
    std::vector<std::uint8_t> out(kMpfIdentifier, kMpfIdentifier + sizeof(kMpfIdentifier));
    PutU16(out, 0x4D4D); // "MM": big-endian
    PutU16(out, 0x002A);
    PutU32(out, 8); // the IFD right behind the header
    PutU16(out, 3);
    // MPFVersion "0100", NumberOfImages 2, MPEntry: two 16-byte entries behind the IFD.
    PutU16(out, 0xB000);
    PutU16(out, 7);
    PutU32(out, 4);
    PutU32(out, 0x30313030); // "0100"
    PutU16(out, 0xB001);
    PutU16(out, 4);
    PutU32(out, 1);
    PutU32(out, 2);
    PutU16(out, 0xB002);
    PutU16(out, 7);
    PutU32(out, 32);
    PutU32(out, kMpfEntriesOffset);
    PutU32(out, 0); // no next IFD
    // The primary: a baseline JPEG, the representative image, at the file's start.
    PutU32(out, 0x20030000);
    PutU32(out, primarySize);
    PutU32(out, 0);
    PutU32(out, 0);
    // The gain map: a JPEG of no MP type.
    PutU32(out, 0x00000000);
    PutU32(out, gainMapSize);
    PutU32(out, gainMapOffset);
    PutU32(out, 0);
    return out;
}

JpegEncodeResult EncodeShotJpeg(const JpegImage& base, const GainMap* map,
                                const UltraHdrSettings& settings, std::vector<std::uint8_t>& out) {
    out.clear();
    JpegEncodeSettings primary;
    primary.quality = settings.quality;
    primary.keepGoing = settings.keepGoing;
    primary.optimize = settings.optimize;
    if (map == nullptr) {
        return EncodeJpeg(base, primary, out);
    }
    try {
        std::vector<std::uint8_t> mapFile;
        JpegImage mapImage;
        mapImage.pixels = map->pixels.data();
        mapImage.rowPitch = map->width;
        mapImage.width = map->width;
        mapImage.height = map->height;
        mapImage.format = JpegPixels::Gray8;
        JpegEncodeSettings mapSettings;
        mapSettings.quality = settings.mapQuality;
        mapSettings.keepGoing = settings.keepGoing;
        mapSettings.optimize = settings.optimize;
        mapSettings.segments = {{0xE1, GainMapXmpSegment(map->values)},
                                {0xE2, IsoMetadataSegment(map->values)}};
        JpegEncodeResult result = EncodeJpeg(mapImage, mapSettings, mapFile);
        if (result != JpegEncodeResult::Ok) {
            return result;
        }
        primary.segments = {{0xE1, PrimaryXmpSegment(mapFile.size())},
                            {0xE2, IsoVersionSegment()},
                            {0xE2, MpfSegment(0, 0, 0)}};
        result = EncodeJpeg(base, primary, out);
        if (result != JpegEncodeResult::Ok) {
            return result;
        }
        const std::size_t mpf = FindMpfData(out);
        if (mpf == 0 || out.size() + mapFile.size() > 0xFFFFFFFFu) {
            out.clear();
            return JpegEncodeResult::Encoder;
        }
        const std::size_t tiff = mpf + kMpfTiffStart;
        std::uint8_t* entries = out.data() + tiff + kMpfEntriesOffset;
        SetU32(entries + 4, static_cast<std::uint32_t>(out.size()));
        SetU32(entries + 16 + 4, static_cast<std::uint32_t>(mapFile.size()));
        SetU32(entries + 16 + 8, static_cast<std::uint32_t>(out.size() - tiff));
        out.insert(out.end(), mapFile.begin(), mapFile.end());
    } catch (const std::bad_alloc&) {
        out.clear();
        return JpegEncodeResult::NoMemory;
    }
    return JpegEncodeResult::Ok;
}
