#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How an image file is decoded for its wavelet hash.
enum class ImageDecode {
    Full,    // every pixel, full resolution (the published algorithm, step by step)
    Reduced, // JPEGs decoded at 1/2, 1/4 or 1/8 scale by the codec where the image is large enough
};

// 64-bit wavelet hash (wHash) of an 8-bit grey image: Lanczos resize to the largest
// power-of-two square not above the smaller side (at least 8), full Haar decomposition with
// its lowest band zeroed and reconstructed, Haar decomposition to the 8 x 8 band, one bit per
// coefficient above the median. Bit 63 is the top-left coefficient, row-major.
// No value for an empty image.
std::optional<quint64> wavelet_hash_grey(const std::uint8_t *pixels, int width, int height,
                                         qsizetype stride);

// Grey level of an RGB pixel by the ITU-R 601 luma weights, rounded as the common imaging
// libraries do.
inline std::uint8_t luma601(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return std::uint8_t((r * 19595u + g * 38470u + b * 7471u + 0x8000u) >> 16);
}

// Wavelet hash of an image file after its EXIF orientation is applied (HEIC through libheif,
// which applies the container's own rotation). No value when the file cannot be decoded.
std::optional<quint64> image_file_whash(const QString &path, ImageDecode decode);

// Same for a decoded BGR frame (8-bit, 3 channels), as a video capture returns it.
std::optional<quint64> bgr_frame_whash(const std::uint8_t *bgr, int width, int height,
                                       qsizetype stride);
