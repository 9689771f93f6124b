// Reading the JPEG shot's segments by hand, without the writer's code.
#include "UltraHdrParser.h"

#include <cstring>

namespace {

// The high byte comes first, so bytes 01 02 give 0x0102. The cast to an unsigned 32-bit value
// before shifting lets Be32 shift the result by another 16 bits without touching a sign bit.
std::uint32_t Be16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}

std::uint32_t Be32(const std::uint8_t* p) {
    return Be16(p) << 16 | Be16(p + 2);
}

// The terminating zero is part of the comparison, so "MPF" needs four matching bytes and a longer
// identifier that merely begins the same way is rejected. The size test runs first and keeps
// memcmp inside the segment.
bool StartsWith(const std::uint8_t* data, std::size_t size, const char* prefix) {
    const std::size_t n = std::strlen(prefix) + 1; // with its 0 byte
    return size >= n && std::memcmp(data, prefix, n) == 0;
}

} // namespace

// Walks from marker to marker by the stored lengths. Only reaching the start of scan sets ok; a
// bad marker, a bad length or the end of the data returns early with ok false, though fields
// filled from earlier segments stay set.
JpegSegments ReadJpegSegments(const std::vector<std::uint8_t>& file, std::size_t offset) {
    JpegSegments out;
    if (offset + 2 > file.size() || file[offset] != 0xFF || file[offset + 1] != 0xD8) {
        return out;
    }
    std::size_t at = offset + 2;
    while (at + 4 <= file.size()) {
        if (file[at] != 0xFF) {
            return out;
        }
        const int marker = file[at + 1];
        if (marker == 0xDA) { // start of scan: the headers are over
            out.ok = true;
            return out;
        }
        // The stored length counts its own two bytes but not the marker. A length of 16 means 14
        // data bytes, and the next marker is 18 bytes after this one.
        const std::size_t length = Be16(&file[at + 2]);
        if (length < 2 || at + 2 + length > file.size()) {
            return out;
        }
        const std::uint8_t* data = &file[at + 4];
        const std::size_t size = length - 2;
        if (marker == 0xE1 && StartsWith(data, size, "http://ns.adobe.com/xap/1.0/")) {
            const std::size_t skip = std::strlen("http://ns.adobe.com/xap/1.0/") + 1;
            out.xmp.assign(reinterpret_cast<const char*>(data) + skip, size - skip);
        }
        if (marker == 0xE2) {
            ++out.app2Count;
            if (StartsWith(data, size, "urn:iso:std:iso:ts:21496:-1")) {
                const std::size_t skip = std::strlen("urn:iso:std:iso:ts:21496:-1") + 1;
                out.hasIso = true;
                out.iso.assign(data + skip, data + size);
            } else if (StartsWith(data, size, "MPF")) {
                out.hasMpf = true;
                // Skips the marker and length (4 bytes) and "MPF" with its zero (4 bytes). A
                // segment at 100 in an image starting at 0 gives 108, the point from which the
                // second entry's offset is counted.
                out.mpfTiffStart = (at + 4 + 4) - offset;
                out.mpf.assign(data + 4, data + size);
            }
        }
        at += 2 + length;
    }
    return out;
}

MpfIndex ReadMpfIndex(const std::vector<std::uint8_t>& m) {
    MpfIndex index;
    if (m.size() < 8 || m[0] != 'M' || m[1] != 'M' || Be16(&m[2]) != 0x2A) {
        return index;
    }
    const std::uint32_t ifd = Be32(&m[4]);
    if (ifd + 2 > m.size()) {
        return index;
    }
    const std::uint32_t count = Be16(&m[ifd]);
    std::uint32_t entriesAt = 0;
    std::uint32_t entriesSize = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Directory entries are 12 bytes each: tag, type, count, value. With the directory at 8,
        // they start at 10, 22 and 34.
        const std::size_t e = ifd + 2 + i * 12;
        if (e + 12 > m.size()) {
            return index;
        }
        const std::uint32_t tag = Be16(&m[e]);
        const std::uint32_t type = Be16(&m[e + 2]);
        const std::uint32_t n = Be32(&m[e + 4]);
        if (tag == 0xB000 && type == 7 && n == 4) {
            // Four characters fit into the value field itself, whereas the entry table below is
            // too large for it and is reached through an offset.
            index.version.assign(reinterpret_cast<const char*>(&m[e + 8]), 4);
        } else if (tag == 0xB001 && type == 4 && n == 1) {
            index.numberOfImages = Be32(&m[e + 8]);
        } else if (tag == 0xB002 && type == 7) {
            entriesSize = n;
            entriesAt = Be32(&m[e + 8]);
        }
    }
    // Each image takes 16 bytes, so a size of 32 yields two entries. Without a table tag both
    // values stay 0 and the index is ok but empty, which is why callers check the entry count too.
    if (entriesSize % 16 != 0 || entriesAt + entriesSize > m.size()) {
        return index;
    }
    for (std::uint32_t at = entriesAt; at < entriesAt + entriesSize; at += 16) {
        MpfEntry entry;
        entry.attribute = Be32(&m[at]);
        entry.size = Be32(&m[at + 4]);
        entry.offset = Be32(&m[at + 8]);
        entry.dependent1 = static_cast<std::uint16_t>(Be16(&m[at + 12]));
        entry.dependent2 = static_cast<std::uint16_t>(Be16(&m[at + 14]));
        index.entries.push_back(entry);
    }
    index.ok = true;
    return index;
}

std::map<std::string, std::string> XmpAttributes(const std::string& xmp, int* duplicates) {
    std::map<std::string, std::string> out;
    int twice = 0;
    std::size_t at = 0;
    while ((at = xmp.find("=\"", at)) != std::string::npos) {
        std::size_t start = at;
        // Walks back from the equals sign to the separator before the name, so the namespace
        // prefix stays part of the key.
        while (start > 0 && xmp[start - 1] != ' ' && xmp[start - 1] != '\n' &&
               xmp[start - 1] != '<') {
            --start;
        }
        const std::size_t end = xmp.find('"', at + 2);
        if (end == std::string::npos) {
            break;
        }
        const std::string name = xmp.substr(start, at - start);
        // emplace leaves an existing key alone, which keeps the first value and reports the
        // repeat.
        if (!out.emplace(name, xmp.substr(at + 2, end - at - 2)).second) {
            ++twice;
        }
        // Resuming behind the closing quote keeps text inside a value from being taken for another
        // attribute.
        at = end + 1;
    }
    if (duplicates != nullptr) {
        *duplicates = twice;
    }
    return out;
}

IsoMetadata ReadIsoMetadata(const std::vector<std::uint8_t>& d) {
    IsoMetadata iso;
    if (d.size() < 5) {
        return iso;
    }
    iso.minimumVersion = static_cast<std::uint16_t>(Be16(&d[0]));
    iso.writerVersion = static_cast<std::uint16_t>(Be16(&d[2]));
    iso.flags = d[4];
    iso.channels = (iso.flags & 0x80) != 0 ? 3 : 1;
    std::size_t at = 5;
    bool short_ = false;
    // Reads a numerator and denominator and advances at, so the calls must follow the stored field
    // order. A missing or zero-denominator fraction yields 0.0 and marks the whole result as not
    // ok.
    auto fraction = [&](bool isSigned) {
        if (at + 8 > d.size()) {
            short_ = true;
            return 0.0;
        }
        const std::uint32_t n = Be32(&d[at]);
        const std::uint32_t den = Be32(&d[at + 4]);
        at += 8;
        if (den == 0) {
            short_ = true;
            return 0.0;
        }
        const double num = isSigned ? double(static_cast<std::int32_t>(n)) : double(n);
        return num / den;
    };
    iso.baseHeadroom = fraction(false);
    iso.alternateHeadroom = fraction(false);
    for (int c = 0; c < iso.channels; ++c) {
        iso.gainMapMin[c] = fraction(true);
        iso.gainMapMax[c] = fraction(true);
        iso.gamma[c] = fraction(false);
        iso.baseOffset[c] = fraction(true);
        iso.alternateOffset[c] = fraction(true);
    }
    // One channel ends at 5 + 2 * 8 + 5 * 8 = 61 bytes, three channels at 141.
    iso.size = at;
    iso.ok = !short_;
    return iso;
}

std::size_t GainMapStartOf(const std::vector<std::uint8_t>& file) {
    const JpegSegments primary = ReadJpegSegments(file);
    const MpfIndex index = ReadMpfIndex(primary.mpf);
    // Zero can serve as the failure value because the primary image itself occupies the file's
    // start.
    if (!primary.hasMpf || !index.ok || index.entries.size() != 2) {
        return 0;
    }
    return primary.mpfTiffStart + index.entries[1].offset;
}
