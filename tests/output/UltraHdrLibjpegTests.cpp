// The JPEG shot decoded by libjpeg-turbo, not by our code: the base image against the pixels it
// was made of, every metadata field as our own reader finds it, and the HDR image rebuilt from
// base and gain map by the published formula against the frame's luminance.
#include "output/UltraHdr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "UltraHdrDecode.h"
#include "UltraHdrParser.h"
#include "support/PqEncodeReference.h"
#include "support/ToneMapReference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double kWhite = 200.0;
constexpr double kPeak = 800.0; // two stops of headroom
constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 200;

// A frame as a game's HDR screen shows it, in units of SDR white (linear BT.709): a dim noisy
// ground, a gradient past the peak, a bright smooth sky, and sharp bright UI strokes and text on
// dark ground.
std::vector<float> MakeFrame() {
    std::vector<float> frame(std::size_t(kWidth) * kHeight * 3);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(0.95f, 1.05f);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            float rgb[3] = {0.03f, 0.025f, 0.02f};
            if (y < 50) { // the gradient, up to 1.5 times the peak
                const float v = 0.01f * std::pow(600.0f, x / float(kWidth - 1));
                rgb[0] = v;
                rgb[1] = v * 0.9f;
                rgb[2] = v * 0.7f;
            } else if (y >= 60 && y < 100 && x >= 20 && x < 80) { // a lamp at twice the peak
                rgb[0] = rgb[1] = rgb[2] = 8.0f;
            } else if (y >= 60 && y < 100 && x >= 100 && x < 160) { // a saturated red sign
                rgb[0] = 1.5f;
                rgb[1] = 0.05f;
                rgb[2] = 0.05f;
            } else if (y < 110) { // a sky and a sun
                const float dx = (x - 240.0f) / 30.0f;
                const float dy = (y - 80.0f) / 20.0f;
                const float sun = 3.0f * std::exp(-(dx * dx + dy * dy));
                rgb[0] = 0.4f + sun;
                rgb[1] = 0.6f + sun;
                rgb[2] = 1.1f + sun;
            } else if (x > 20 && x < 300 && y > 130 && y < 180) { // a panel with text
                const bool stroke = (x % 7 == 0 || y % 9 == 0) && x % 40 < 30;
                const float v = stroke ? 3.5f : 0.02f;
                rgb[0] = rgb[1] = rgb[2] = v;
            }
            for (int c = 0; c < 3; ++c) {
                frame[(std::size_t(y) * kWidth + x) * 3 + c] = rgb[c] * noise(random);
            }
        }
    }
    return frame;
}

std::uint8_t SrgbByte(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    const double e =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(e * 255.0));
}

// Any tone curve will do: the gain map must restore the frame whatever the base looks like.
Bytes ToneMap(const std::vector<float>& frame) {
    Bytes bgra(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < std::size_t(kWidth) * kHeight; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double v = frame[i * 3 + c];
            bgra[i * 4 + (2 - c)] = SrgbByte(0.8 * v / (1.0 + v / 4.0));
        }
        bgra[i * 4 + 3] = 255;
    }
    return bgra;
}

// The frame PQ-encoded as the HDR pass stores it (scRGB in, 80 nits a unit).
std::vector<std::uint16_t> PqOf(const std::vector<float>& frame) {
    std::vector<std::uint16_t> pq(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < std::size_t(kWidth) * kHeight; ++i) {
        const float scRgb[3] = {float(frame[i * 3] * kWhite / 80.0),
                                float(frame[i * 3 + 1] * kWhite / 80.0),
                                float(frame[i * 3 + 2] * kWhite / 80.0)};
        double code[3];
        RefPqEncodeScRgb(scRgb, code);
        for (int c = 0; c < 3; ++c) {
            pq[i * 4 + c] = RefToUnorm16(code[c]);
        }
        pq[i * 4 + 3] = 65535;
    }
    return pq;
}

// The light codes the tone-mapper puts into the base's alpha for a shot without the PQ original.
void PutLightCodes(const std::vector<float>& frame, Bytes& bgra) {
    RefConstants k = {float(kWhite), float(kPeak), 1.0f, 3.0f};
    k.lightOffset = float(kGainMapOffset);
    for (std::size_t i = 0; i < std::size_t(kWidth) * kHeight; ++i) {
        const float scRgb[4] = {float(frame[i * 3] * kWhite / 80.0),
                                float(frame[i * 3 + 1] * kWhite / 80.0),
                                float(frame[i * 3 + 2] * kWhite / 80.0), 1.0f};
        bgra[i * 4 + 3] = RefToUnorm8(RefLightCode(scRgb, k));
    }
}

// Where the map's light comes from: the PQ original (--hdr), or the codes in alpha.
enum class Light { Pq, Codes };

struct Shot {
    std::vector<float> frame;
    Bytes base;
    std::vector<std::uint16_t> pq;
    GainMap map;
    Bytes file;
    Light light = Light::Pq;
};

GainMapSource SourceOf(const Shot& shot, double peakNits) {
    GainMapSource source;
    source.base = shot.base.data();
    source.pq = shot.light == Light::Pq ? shot.pq.data() : nullptr;
    source.lightInAlpha = shot.light == Light::Codes;
    source.width = kWidth;
    source.height = kHeight;
    source.whiteNits = kWhite;
    source.peakNits = peakNits;
    return source;
}

Shot MakeShot(std::uint32_t scale, int quality = 90, Light light = Light::Pq) {
    Shot shot;
    shot.frame = MakeFrame();
    shot.base = ToneMap(shot.frame);
    shot.pq = PqOf(shot.frame);
    shot.light = light;
    if (light == Light::Codes) {
        PutLightCodes(shot.frame, shot.base);
    }
    EXPECT_TRUE(ComputeGainMap(SourceOf(shot, kPeak), scale, &shot.map));
    JpegImage image{shot.base.data(), kWidth * 4, kWidth, kHeight, JpegPixels::Bgra8};
    UltraHdrSettings settings;
    settings.quality = quality;
    EXPECT_EQ(EncodeShotJpeg(image, &shot.map, settings, shot.file), JpegEncodeResult::Ok);
    return shot;
}

double Psnr(const DecodedJpeg& rgb, const Bytes& bgra) {
    double sum = 0.0;
    const std::size_t pixels = std::size_t(rgb.width) * rgb.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double d = double(rgb.pixels[i * 3 + c]) - bgra[i * 4 + (2 - c)];
            sum += d * d;
        }
    }
    const double mse = sum / (pixels * 3.0);
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double Attribute(const std::map<std::string, std::string>& xmp, const std::string& name) {
    const auto found = xmp.find(name);
    EXPECT_NE(found, xmp.end()) << name;
    return found == xmp.end() ? -1e9 : std::strtod(found->second.c_str(), nullptr);
}

TEST(UltraHdrFile, BaseImageDecodesToTheTonedPixelsAtFullChroma) {
    const Shot shot = MakeShot(kGainMapScale);
    const DecodedJpeg base = DecodeWithLibjpeg(shot.file);
    ASSERT_TRUE(base.ok);
    ASSERT_EQ(base.width, kWidth);
    ASSERT_EQ(base.height, kHeight);
    ASSERT_EQ(base.components, 3);
    const double psnr = Psnr(base, shot.base);
    std::printf("base image at quality 90: PSNR %.2f dB\n", psnr);
    EXPECT_GE(psnr, 35.0);
    // A red one-pixel stroke keeps its colour only without chroma subsampling.
    Bytes strokes(64 * 64 * 4, 0);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; x += 4) {
            strokes[(y * 64 + x) * 4 + 2] = 255;
            strokes[(y * 64 + x) * 4 + 3] = 255;
        }
    }
    Bytes file;
    JpegImage image{strokes.data(), 64 * 4, 64, 64, JpegPixels::Bgra8};
    ASSERT_EQ(EncodeShotJpeg(image, nullptr, {}, file), JpegEncodeResult::Ok);
    const DecodedJpeg decoded = DecodeWithLibjpeg(file);
    ASSERT_TRUE(decoded.ok);
    EXPECT_GE(Psnr(decoded, strokes), 30.0);
}

TEST(UltraHdrFile, MetadataOfBothFamiliesIsWhereReadersLook) {
    const Shot shot = MakeShot(kGainMapScale);
    const JpegSegments primary = ReadJpegSegments(shot.file);
    ASSERT_TRUE(primary.ok);
    ASSERT_TRUE(primary.hasMpf);
    const MpfIndex index = ReadMpfIndex(primary.mpf);
    ASSERT_TRUE(index.ok);
    EXPECT_EQ(index.version, "0100");
    EXPECT_EQ(index.numberOfImages, 2u);
    ASSERT_EQ(index.entries.size(), 2u);
    // The primary from the file's start, the gain map right behind it up to the file's end.
    EXPECT_EQ(index.entries[0].offset, 0u);
    EXPECT_EQ(index.entries[0].attribute & 0x07FFFFFFu, 0x030000u);
    const std::size_t mapStart = primary.mpfTiffStart + index.entries[1].offset;
    EXPECT_EQ(index.entries[0].size, mapStart);
    EXPECT_EQ(mapStart + index.entries[1].size, shot.file.size());
    ASSERT_LT(mapStart + 1, shot.file.size());
    EXPECT_EQ(shot.file[mapStart], 0xFF);
    EXPECT_EQ(shot.file[mapStart + 1], 0xD8);

    // Ultra HDR in the primary: the version and the directory with the map's length.
    int duplicates = 0;
    const auto primaryXmp = XmpAttributes(primary.xmp, &duplicates);
    EXPECT_EQ(duplicates, 3); // rdf:parseType, Item:Semantic and Item:Mime are per item
    EXPECT_EQ(primaryXmp.at("hdrgm:Version"), "1.0");
    EXPECT_NE(primary.xmp.find("Item:Semantic=\"GainMap\""), std::string::npos);
    EXPECT_EQ(Attribute(primaryXmp, "Item:Length"), double(index.entries[1].size));
    // ISO in the primary: the versions alone.
    ASSERT_TRUE(primary.hasIso);
    EXPECT_EQ(primary.iso, (Bytes{0, 0, 0, 0}));

    const JpegSegments map = ReadJpegSegments(shot.file, mapStart);
    ASSERT_TRUE(map.ok);
    EXPECT_FALSE(map.hasMpf);
    const auto mapXmp = XmpAttributes(map.xmp);
    const GainMapValues& v = shot.map.values;
    EXPECT_EQ(mapXmp.at("hdrgm:Version"), "1.0");
    EXPECT_EQ(mapXmp.at("hdrgm:BaseRenditionIsHDR"), "False");
    EXPECT_NEAR(Attribute(mapXmp, "hdrgm:GainMapMin"), v.gainMapMin, 1e-7);
    EXPECT_NEAR(Attribute(mapXmp, "hdrgm:GainMapMax"), v.gainMapMax, 1e-7);
    EXPECT_NEAR(Attribute(mapXmp, "hdrgm:Gamma"), 1.0, 1e-7);
    EXPECT_NEAR(Attribute(mapXmp, "hdrgm:OffsetSDR"), 1.0 / 64, 1e-7);
    EXPECT_NEAR(Attribute(mapXmp, "hdrgm:OffsetHDR"), 1.0 / 64, 1e-7);
    EXPECT_NEAR(Attribute(mapXmp, "hdrgm:HDRCapacityMin"), 0.0, 1e-7);
    EXPECT_NEAR(Attribute(mapXmp, "hdrgm:HDRCapacityMax"), std::log2(kPeak / kWhite), 1e-4);
    // The map reaches the frame's brightest gain: the peak over the base's brightest value.
    EXPECT_GT(v.gainMapMax, 1.5);

    ASSERT_TRUE(map.hasIso);
    const IsoMetadata iso = ReadIsoMetadata(map.iso);
    ASSERT_TRUE(iso.ok);
    EXPECT_EQ(iso.size, map.iso.size());
    EXPECT_EQ(iso.minimumVersion, 0);
    EXPECT_EQ(iso.writerVersion, 0);
    EXPECT_EQ(iso.flags, 0x40); // one channel, the base image's colour space
    EXPECT_EQ(iso.channels, 1);
    EXPECT_DOUBLE_EQ(iso.baseHeadroom, v.hdrCapacityMin);
    EXPECT_DOUBLE_EQ(iso.alternateHeadroom, v.hdrCapacityMax);
    EXPECT_DOUBLE_EQ(iso.gainMapMin[0], v.gainMapMin);
    EXPECT_DOUBLE_EQ(iso.gainMapMax[0], v.gainMapMax);
    EXPECT_DOUBLE_EQ(iso.gamma[0], 1.0);
    EXPECT_DOUBLE_EQ(iso.baseOffset[0], 1.0 / 64);
    EXPECT_DOUBLE_EQ(iso.alternateOffset[0], 1.0 / 64);

    const DecodedJpeg gain = DecodeWithLibjpeg(shot.file, mapStart);
    ASSERT_TRUE(gain.ok);
    EXPECT_EQ(gain.components, 1);
    EXPECT_EQ(gain.width, (kWidth + kGainMapScale - 1) / kGainMapScale);
    EXPECT_EQ(gain.height, (kHeight + kGainMapScale - 1) / kGainMapScale);
}

struct StopErrors {
    double median = 0.0;
    double p99 = 0.0;
    std::size_t counted = 0;
    double lamp = 0.0; // the median in the lamp above the peak
    double sign = 0.0; // the median in the saturated red sign
};

struct Rect {
    int x0, y0, x1, y1;
};

double MedianIn(const std::vector<double>& errors, const Rect& r) {
    std::vector<double> inside;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            inside.push_back(errors[std::size_t(y) * kWidth + x]);
        }
    }
    std::sort(inside.begin(), inside.end());
    return inside[inside.size() / 2];
}

// The HDR image a viewer with the whole headroom shows, rebuilt from the decoded file by the
// published formula (bilinear map), against the frame's luminance limited to the peak; in stops of
// luminance plus the offset, away from edges narrower than a map pixel.
StopErrors RebuildErrors(const Shot& shot, std::uint32_t scale) {
    const std::vector<double> rebuilt = RebuildLog2Luminance(shot.file);
    EXPECT_EQ(rebuilt.size(), std::size_t(kWidth) * kHeight);
    if (rebuilt.size() != std::size_t(kWidth) * kHeight) {
        return {};
    }
    const double limit = kPeak / kWhite;
    std::vector<double> reference(rebuilt.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        double rgb[3];
        for (int c = 0; c < 3; ++c) {
            rgb[c] = std::min<double>(shot.frame[i * 3 + c], limit);
        }
        reference[i] = std::log2(Luma709(rgb[0], rgb[1], rgb[2]) + kStopOffset);
    }
    // Edges: any pixel within a map pixel and one of a step of more than half a stop.
    const int reach = int(scale) + 1;
    std::vector<double> errors;
    for (int y = reach; y < int(kHeight) - reach; ++y) {
        for (int x = reach; x < int(kWidth) - reach; ++x) {
            double low = 1e9;
            double high = -1e9;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    const double v = reference[std::size_t(y + dy) * kWidth + (x + dx)];
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            }
            if (high - low > 0.5) {
                continue;
            }
            const std::size_t i = std::size_t(y) * kWidth + x;
            errors.push_back(std::abs(rebuilt[i] - reference[i]));
        }
    }
    StopErrors result;
    std::vector<double> all(reference.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = std::abs(rebuilt[i] - reference[i]);
    }
    // Inside the blocks, clear of their edges.
    result.lamp = MedianIn(all, {26, 66, 74, 94});
    result.sign = MedianIn(all, {106, 66, 154, 94});
    result.counted = errors.size();
    if (errors.empty()) {
        return result;
    }
    std::sort(errors.begin(), errors.end());
    result.median = errors[errors.size() / 2];
    result.p99 = errors[errors.size() * 99 / 100];
    return result;
}

TEST(UltraHdrFile, RebuiltHdrMatchesTheFrameAwayFromNarrowEdges) {
    for (const Light light : {Light::Pq, Light::Codes}) {
        const char* from = light == Light::Pq ? "the PQ original" : "the light codes";
        SCOPED_TRACE(from);
        const Shot shot = MakeShot(kGainMapScale, 90, light);
        const StopErrors e = RebuildErrors(shot, kGainMapScale);
        std::printf("rebuilt HDR, map 1/%u from %s: median %.4f stops, p99 %.4f stops over %zu "
                    "pixels; lamp %.4f, sign %.4f\n",
                    kGainMapScale, from, e.median, e.p99, e.counted, e.lamp, e.sign);
        // Most of the frame is judged, not only its flat ground.
        EXPECT_GT(e.counted, std::size_t(kWidth) * kHeight / 2);
        EXPECT_LE(e.median, 0.05);
        EXPECT_LE(e.p99, 0.25);
        // Light beyond the monitor's peak comes back at the peak; BT.709 colours keep their
        // luminance.
        EXPECT_LE(e.lamp, 0.05);
        EXPECT_LE(e.sign, 0.05);
    }
}

// The codes cost the map little: block by block, its values are those made from the PQ original
// within the codes' own step.
TEST(UltraHdrFile, TheLightCodesGiveTheMapOfThePqOriginal) {
    const Shot pq = MakeShot(kGainMapScale, 90, Light::Pq);
    const Shot codes = MakeShot(kGainMapScale, 90, Light::Codes);
    ASSERT_EQ(codes.map.pixels.size(), pq.map.pixels.size());
    const double codeStep =
        (std::log2(kPeak / kWhite + kGainMapOffset) - std::log2(kGainMapOffset)) / 255.0;
    const double mapStep = (pq.map.values.gainMapMax - pq.map.values.gainMapMin) / 255.0;
    int worst = 0;
    for (std::size_t i = 0; i < pq.map.pixels.size(); ++i) {
        worst = std::max(worst, std::abs(int(codes.map.pixels[i]) - int(pq.map.pixels[i])));
    }
    std::printf("map from the light codes against the PQ original's: worst %d step(s) of %.4f "
                "stops (a code step %.4f stops)\n",
                worst, mapStep, codeStep);
    EXPECT_LE(worst, int(std::ceil(0.5 * codeStep / mapStep)) + 1);
    EXPECT_NEAR(codes.map.values.gainMapMax, pq.map.values.gainMapMax, codeStep);
    EXPECT_NEAR(codes.map.values.gainMapMin, pq.map.values.gainMapMin, codeStep);
}

TEST(UltraHdrFile, WithoutAMapTheFileIsAPlainJpeg) {
    const Shot shot = MakeShot(kGainMapScale);
    Bytes file;
    JpegImage image{shot.base.data(), kWidth * 4, kWidth, kHeight, JpegPixels::Bgra8};
    ASSERT_EQ(EncodeShotJpeg(image, nullptr, {}, file), JpegEncodeResult::Ok);
    const JpegSegments segments = ReadJpegSegments(file);
    ASSERT_TRUE(segments.ok);
    EXPECT_TRUE(segments.xmp.empty());
    EXPECT_FALSE(segments.hasIso);
    EXPECT_FALSE(segments.hasMpf);
    EXPECT_EQ(segments.app2Count, 0);
    // No headroom, no map: a peak at SDR white restores nothing.
    GainMap map;
    EXPECT_FALSE(ComputeGainMap(SourceOf(shot, kWhite), kGainMapScale, &map));
    EXPECT_TRUE(map.pixels.empty());
}

TEST(JpegEncode, RefusesBadInputAndStopsWhenAsked) {
    Bytes pixels(16 * 16 * 4, 128);
    Bytes out;
    struct Case {
        JpegImage image;
        JpegEncodeResult want;
    } cases[] = {
        {{nullptr, 64, 16, 16, JpegPixels::Bgra8}, JpegEncodeResult::Refused},
        {{pixels.data(), 63, 16, 16, JpegPixels::Bgra8}, JpegEncodeResult::Refused},
        {{pixels.data(), 64, 0, 16, JpegPixels::Bgra8}, JpegEncodeResult::Refused},
        {{pixels.data(), 64, 16, 16, JpegPixels::Bgra8}, JpegEncodeResult::Ok},
        {{pixels.data(), 16, 16, 16, JpegPixels::Gray8}, JpegEncodeResult::Ok},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeJpeg(c.image, {}, out), c.want) << c.image.rowPitch << " " << c.image.width;
        EXPECT_EQ(out.empty(), c.want != JpegEncodeResult::Ok);
    }
    JpegEncodeSettings tooLong;
    tooLong.segments.push_back({0xE1, Bytes(kJpegMaxSegmentData + 1)});
    EXPECT_EQ(EncodeJpeg(cases[3].image, tooLong, out), JpegEncodeResult::Refused);
    JpegEncodeSettings stop;
    stop.keepGoing = [] { return false; };
    EXPECT_EQ(EncodeJpeg(cases[3].image, stop, out), JpegEncodeResult::Abandoned);
    EXPECT_TRUE(out.empty());
}

} // namespace
