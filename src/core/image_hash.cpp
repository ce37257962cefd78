/*
 * Computes 64-bit wavelet hashes of image files and raw frames. An image file is decoded to
 * upright 8-bit grey: HEIF goes through libheif, and other formats go through OpenCV, turned by
 * the orientation tag that Exiv2 reads. The grey image is resized with fixed-point Lanczos to a
 * power-of-two square and Haar-transformed down to 8 x 8 coefficients. In most cases integer block
 * sums alone decide the bits, and the floating-point transform runs only when the two middle sums
 * tie. The only shared state is the once-only Exiv2 setup.
 */
#include "core/image_hash.h"

#include <QFile>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Antialiased Lanczos resize of an 8-bit grey image, separable, horizontal pass first, with
// 22-bit fixed-point weights and an 8-bit intermediate: the resampling the reference
// implementation of the hash goes through, reproduced so that hashes agree bit for bit.

constexpr int kPrecisionBits = 32 - 8 - 2;

// Normalised sinc, sin(pi x) / (pi x), with the removable point at 0 set to 1.
double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

// Lanczos kernel with a = 3; it is zero outside [-3, 3), with the upper edge excluded.
double lanczos3(double x)
{
    return (-3.0 <= x && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// For output sample i, bounds[2i] is the first input index and bounds[2i+1] is the tap count. Row
// i of kk has ksize slots, and only the first count of them are filled; the rest stay 0.
struct ResampleWeights {
    int ksize = 0;
    std::vector<int> bounds;      // per output sample: first input index, count
    std::vector<std::int32_t> kk; // per output sample: ksize fixed-point weights
};

// When shrinking, the kernel is widened by the scale; when enlarging, filterscale stays 1. For in
// 1000 and out 512: scale is 1.953125, support is about 5.86 and ksize is 13. Output 0 centres at
// 0.977, xmin = int(-4.38) = -4 is clamped to 0, and the window ends at int(7.34) = 7, so it has 7
// taps.
ResampleWeights resample_weights(int in_size, int out_size)
{
    // in_size passes through float before the division, so the scale carries single-precision
    // rounding of the size.
    const double scale = double(float(in_size)) / out_size;
    const double filterscale = std::max(scale, 1.0);
    const double support = 3.0 * filterscale;
    ResampleWeights w;
    w.ksize = int(std::ceil(support)) * 2 + 1;
    w.bounds.resize(size_t(out_size) * 2);
    w.kk.assign(size_t(out_size) * size_t(w.ksize), 0);
    std::vector<double> k(size_t(w.ksize));
    for (int xx = 0; xx < out_size; ++xx) {
        const double center = (xx + 0.5) * scale;
        const double ss = 1.0 / filterscale;
        // int() truncates toward zero, and any negative start is then clamped to 0 anyway.
        int xmin = int(center - support + 0.5);
        xmin = std::max(xmin, 0);
        int xmax = int(center + support + 0.5);
        // From here xmax holds the tap count, not an end index.
        xmax = std::min(xmax, in_size) - xmin;
        double ww = 0.0;
        for (int x = 0; x < xmax; ++x) {
            k[size_t(x)] = lanczos3((x + xmin - center + 0.5) * ss);
            ww += k[size_t(x)];
        }
        // Normalising the weights to sum 1 keeps flat input flat; a zero sum leaves them unscaled.
        for (int x = 0; x < xmax; ++x) {
            if (ww != 0.0)
                k[size_t(x)] /= ww;
        }
        std::int32_t *out = &w.kk[size_t(xx) * size_t(w.ksize)];
        for (int x = 0; x < xmax; ++x) {
            const double v = k[size_t(x)] * (1 << kPrecisionBits);
            // Rounds half away from zero into 22 fractional bits (32 - 8 - 2), so a weight of 1.0
            // becomes 4194304.
            out[x] = std::int32_t(v < 0 ? -0.5 + v : 0.5 + v);
        }
        w.bounds[size_t(xx) * 2] = xmin;
        w.bounds[size_t(xx) * 2 + 1] = xmax;
    }
    return w;
}

// Saturates a 22-bit fixed-point sum back to a byte: 256.0 or more (1 << 30) gives 255, and 0 or
// less gives 0. Callers start their sums at half a unit (1 << 21), so the shift rounds to nearest;
// a sum worth 100.6 becomes 101.
inline std::uint8_t clip8(std::int32_t v)
{
    if (v >= (1 << kPrecisionBits) << 8)
        return 255;
    if (v <= 0)
        return 0;
    return std::uint8_t(v >> kPrecisionBits);
}

// Resizes `src` (width x height, row stride) to side x side.
std::vector<std::uint8_t> lanczos_square(const std::uint8_t *src, int width, int height,
                                         qsizetype stride, int side)
{
    // Horizontal pass.
    std::vector<std::uint8_t> horiz;
    // Without a horizontal pass, the vertical pass reads the caller's rows with the caller's
    // stride. After one, it reads the side-wide byte buffer, so its input is already rounded to 8
    // bits.
    const std::uint8_t *rows = src;
    qsizetype row_stride = stride;
    if (width != side) {
        const ResampleWeights w = resample_weights(width, side);
        horiz.resize(size_t(side) * size_t(height));
        for (int y = 0; y < height; ++y) {
            const std::uint8_t *in = src + y * stride;
            std::uint8_t *out = &horiz[size_t(y) * size_t(side)];
            for (int xx = 0; xx < side; ++xx) {
                const int xmin = w.bounds[size_t(xx) * 2];
                const int count = w.bounds[size_t(xx) * 2 + 1];
                const std::int32_t *k = &w.kk[size_t(xx) * size_t(w.ksize)];
                // Starts at half a unit so that clip8's shift rounds instead of truncating.
                std::int32_t ss = 1 << (kPrecisionBits - 1);
                for (int x = 0; x < count; ++x)
                    ss += std::int32_t(in[x + xmin]) * k[x];
                out[xx] = clip8(ss);
            }
        }
        rows = horiz.data();
        row_stride = side;
    }
    // Vertical pass.
    std::vector<std::uint8_t> result(size_t(side) * size_t(side));
    // Even when no filter runs, rows are copied out so the result is always a tight side x side
    // buffer.
    if (height == side) {
        for (int y = 0; y < side; ++y)
            std::copy_n(rows + y * row_stride, side, &result[size_t(y) * size_t(side)]);
        return result;
    }
    const ResampleWeights w = resample_weights(height, side);
    // Adds each weighted input row into one accumulator per output column, walking the input row
    // by row.
    std::vector<std::int32_t> acc(static_cast<size_t>(side));
    for (int yy = 0; yy < side; ++yy) {
        const int ymin = w.bounds[size_t(yy) * 2];
        const int count = w.bounds[size_t(yy) * 2 + 1];
        const std::int32_t *k = &w.kk[size_t(yy) * size_t(w.ksize)];
        std::fill(acc.begin(), acc.end(), 1 << (kPrecisionBits - 1));
        for (int y = 0; y < count; ++y) {
            const std::uint8_t *in = rows + (y + ymin) * row_stride;
            const std::int32_t ky = k[y];
            for (int xx = 0; xx < side; ++xx)
                acc[size_t(xx)] += std::int32_t(in[xx]) * ky;
        }
        std::uint8_t *out = &result[size_t(yy) * size_t(side)];
        for (int xx = 0; xx < side; ++xx)
            out[xx] = clip8(acc[size_t(xx)]);
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Haar transform on square double matrices, with the reference's order of floating-point
// operations (so that the ties of flat images break the same way).

constexpr double kHaar = 0.7071067811865476;

// Square n x n matrix of doubles, stored row-major.
struct Matrix {
    int n = 0;
    std::vector<double> v;
    explicit Matrix(int side = 0) : n(side), v(size_t(side) * size_t(side), 0.0) {}
    double &at(int r, int c) { return v[size_t(r) * size_t(n) + size_t(c)]; }
    double at(int r, int c) const { return v[size_t(r) * size_t(n) + size_t(c)]; }
};

struct Bands {
    Matrix aa, da, ad, dd; // first letter: along rows (vertical pairs); second: along columns
};

// One level of the 2-D decomposition: pairs of rows first, then pairs of columns.
Bands dwt2(const Matrix &x)
{
    // x.n must be even, and with power-of-two sides each level halves it exactly, giving four h x
    // h bands.
    const int h = x.n / 2;
    // Along axis 0: a[i][j] = s*x[2i+1][j] + s*x[2i][j]; d = -s*x[2i+1][j] + s*x[2i][j].
    std::vector<double> a(size_t(h) * size_t(x.n)), d(size_t(h) * size_t(x.n));
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < x.n; ++j) {
            const double odd = x.at(2 * i + 1, j), even = x.at(2 * i, j);
            a[size_t(i) * size_t(x.n) + size_t(j)] = kHaar * odd + kHaar * even;
            d[size_t(i) * size_t(x.n) + size_t(j)] = -kHaar * odd + kHaar * even;
        }
    }
    Bands b{Matrix(h), Matrix(h), Matrix(h), Matrix(h)};
    // Pairs columns 2j and 2j+1 of an h-row, n-column buffer into h x h low and high bands.
    auto along_cols = [&](const std::vector<double> &src, Matrix &lo, Matrix &hi) {
        for (int i = 0; i < h; ++i) {
            const double *row = &src[size_t(i) * size_t(x.n)];
            for (int j = 0; j < h; ++j) {
                const double odd = row[2 * j + 1], even = row[2 * j];
                lo.at(i, j) = kHaar * odd + kHaar * even;
                hi.at(i, j) = -kHaar * odd + kHaar * even;
            }
        }
    };
    along_cols(a, b.aa, b.ad);
    along_cols(d, b.da, b.dd);
    return b;
}

// Inverse of one level: columns first, then rows.
Matrix idwt2(const Matrix &aa, const Bands &detail)
{
    // aa and all three detail bands must have side h; the rebuilt matrix has side 2h.
    const int h = aa.n, n = 2 * h;
    auto along_cols = [&](const Matrix &lo, const Matrix &hi) {
        std::vector<double> out(size_t(h) * size_t(n));
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < h; ++j) {
                const double l = lo.at(i, j), d = hi.at(i, j);
                out[size_t(i) * size_t(n) + size_t(2 * j)] = kHaar * l + kHaar * d;
                out[size_t(i) * size_t(n) + size_t(2 * j + 1)] = kHaar * l + -kHaar * d;
            }
        }
        return out;
    };
    const std::vector<double> a = along_cols(aa, detail.ad);
    const std::vector<double> d = along_cols(detail.da, detail.dd);
    Matrix x(n);
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < n; ++j) {
            const double l = a[size_t(i) * size_t(n) + size_t(j)], dd = d[size_t(i) * size_t(n) + size_t(j)];
            x.at(2 * i, j) = kHaar * l + kHaar * dd;
            x.at(2 * i + 1, j) = kHaar * l + -kHaar * dd;
        }
    }
    return x;
}

// Returns the largest l with 2^l <= v for v >= 2, and 0 for v of 0 or 1. For 600 it returns 9,
// since 512 <= 600 < 1024.
int log2_floor(int v)
{
    int l = 0;
    while ((2 << l) <= v)
        ++l;
    return l;
}

// ---------------------------------------------------------------------------------------
// Decoding.

std::once_flag g_exiv2_once;

void init_exiv2()
{
    // call_once makes concurrent first callers wait until the setup has finished, and later calls
    // do nothing.
    std::call_once(g_exiv2_once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

struct Header {
    int orientation = 1;
    int width = 0;
    int height = 0;
};

// Any failure to open or parse, thrown or returned as a null image, leaves orientation 1 and size
// 0 x 0. decode_grey then skips the reduced decode and applies no turn; orientation values outside
// 1 to 8 are ignored.
Header read_header(const QString &path)
{
    Header h;
    init_exiv2();
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!image.get())
            return h;
        image->readMetadata();
        h.width = image->pixelWidth();
        h.height = image->pixelHeight();
        const Exiv2::ExifData &exif = image->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != exif.end() && it->count() > 0) {
            const long o = it->toLong();
            if (o >= 1 && o <= 8)
                h.orientation = int(o);
        }
    } catch (const std::exception &) {
        // No metadata: upright, size unknown.
    }
    return h;
}

enum class Format { Other, Jpeg, Heif, Tiff };

// Classifies by at most the first 12 bytes, not by extension. It checks three leading bytes for
// JPEG, two four-byte TIFF signatures, or an ftyp box whose brand at offset 8 is in the list.
// Files that cannot be opened, or are too short, are Other.
Format sniff(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Format::Other;
    const QByteArray head = f.read(12);
    if (head.size() >= 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF)
        return Format::Jpeg;
    if (head.startsWith(QByteArrayLiteral("II*\0")) || head.startsWith(QByteArrayLiteral("MM\0*")))
        return Format::Tiff;
    if (head.size() >= 12 && head.mid(4, 4) == "ftyp") {
        static const char *brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
        const QByteArray brand = head.mid(8, 4);
        for (const char *b : brands)
            if (brand == b)
                return Format::Heif;
    }
    return Format::Other;
}

// Expects 8-bit, 3-channel input in B, G, R order; the result is a new, continuous single-channel
// image.
cv::Mat grey_from_bgr(const cv::Mat &bgr)
{
    cv::Mat grey(bgr.rows, bgr.cols, CV_8UC1);
    for (int y = 0; y < bgr.rows; ++y) {
        const std::uint8_t *in = bgr.ptr<std::uint8_t>(y);
        std::uint8_t *out = grey.ptr<std::uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x, in += 3)
            out[x] = luma601(in[2], in[1], in[0]);
    }
    return grey;
}

// Each libheif object is released by its unique_ptr on every return path. Any libheif error gives
// an empty Mat, which callers read as undecodable.
cv::Mat decode_heif(const QString &path)
{
    std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), &heif_context_free);
    if (!ctx)
        return {};
    if (heif_context_read_from_file(ctx.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle *raw_handle = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &raw_handle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(raw_handle, &heif_image_handle_release);
    heif_image *raw_image = nullptr;
    // The decoder applies the container's rotation and mirroring.
    if (heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
        != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(raw_image, &heif_image_release);
    int stride = 0;
    const std::uint8_t *data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!data || w <= 0 || h <= 0)
        return {};
    cv::Mat grey(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y) {
        // stride counts bytes per row and may exceed 3 * w, so each row start is computed from it.
        const std::uint8_t *in = data + qsizetype(y) * stride;
        std::uint8_t *out = grey.ptr<std::uint8_t>(y);
        for (int x = 0; x < w; ++x, in += 3)
            out[x] = luma601(in[0], in[1], in[2]);
    }
    return grey;
}

// Orientations 2 to 8 become flips, rotations or transposes that bring the image upright. 1 and
// any other value return the input itself, sharing its pixels.
cv::Mat apply_orientation(const cv::Mat &grey, int orientation)
{
    cv::Mat out;
    switch (orientation) {
    case 2: cv::flip(grey, out, 1); return out;
    case 3: cv::rotate(grey, out, cv::ROTATE_180); return out;
    case 4: cv::flip(grey, out, 0); return out;
    case 5: cv::transpose(grey, out); return out;
    case 6: cv::rotate(grey, out, cv::ROTATE_90_CLOCKWISE); return out;
    case 7: {
        cv::Mat t;
        cv::transpose(grey, t);
        cv::flip(t, out, -1);
        return out;
    }
    case 8: cv::rotate(grey, out, cv::ROTATE_90_COUNTERCLOCKWISE); return out;
    default: return grey;
    }
}

// The codec's DCT scaling is used only when the scaled image keeps at least this many
// pixels on its smaller side.
constexpr int kMinReducedSide = 256;

// Returns upright 8-bit grey, or an empty Mat. HEIF skips Exiv2 and the scaled decode, and Reduced
// affects only JPEGs of known size. A 4000 x 3000 image has side 3000, and 3000 / 8 = 375 >= 256,
// so it decodes at 1/8. A 1500 x 1000 image fails /8 (125) and /4 (250) and takes /2 (500), while
// 400 x 300 gets a full decode.
cv::Mat decode_grey(const QString &path, ImageDecode decode)
{
    const Format format = sniff(path);
    if (format == Format::Heif)
        return decode_heif(path);
    const Header header = read_header(path);
    const std::string native = QFile::encodeName(path).toStdString();
    cv::Mat grey;
    if (format == Format::Jpeg && decode == ImageDecode::Reduced && header.width > 0 && header.height > 0) {
        const int side = std::min(header.width, header.height);
        int flag = -1;
        if (side / 8 >= kMinReducedSide)
            flag = cv::IMREAD_REDUCED_GRAYSCALE_8;
        else if (side / 4 >= kMinReducedSide)
            flag = cv::IMREAD_REDUCED_GRAYSCALE_4;
        else if (side / 2 >= kMinReducedSide)
            flag = cv::IMREAD_REDUCED_GRAYSCALE_2;
        // The scaled read yields grey from the codec rather than through luma601. If it fails,
        // grey stays empty and the full decode below runs.
        if (flag != -1)
            grey = cv::imread(native, flag | cv::IMREAD_IGNORE_ORIENTATION);
    }
    if (grey.empty()) {
        // Orientation is ignored while decoding so that it is applied once, from the Exiv2 header.
        const cv::Mat bgr = cv::imread(native, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
        if (bgr.empty() || bgr.type() != CV_8UC3)
            return {};
        grey = grey_from_bgr(bgr);
    }
    // OpenCV's TIFF decoder turns the image by its orientation tag itself.
    return format == Format::Tiff ? grey : apply_orientation(grey, header.orientation);
}

} // namespace

// pixels must hold height rows of stride bytes. A 600 x 400 image gives side 256: 8 levels reach
// the 1 x 1 band, and 5 levels go from 256 to 8. A 5 x 5 image is enlarged to 8 x 8 with dwt_level
// 0.
std::optional<quint64> wavelet_hash_grey(const std::uint8_t *pixels, int width, int height, qsizetype stride)
{
    if (!pixels || width <= 0 || height <= 0)
        return std::nullopt;
    constexpr int kHashSide = 8;
    const int natural = 1 << log2_floor(std::min(width, height));
    const int side = std::max(natural, kHashSide);
    const int ll_max_level = log2_floor(side);
    const int dwt_level = ll_max_level - 3;

    const std::vector<std::uint8_t> square = lanczos_square(pixels, width, height, stride, side);

    // In exact arithmetic the zeroed lowest band subtracts the mean from every pixel, and the
    // 8 x 8 band is a positive multiple of the block sums: neither changes which coefficients
    // lie above the median. Integer block sums decide every bit unless the two middle values
    // tie; then the floating-point rounding of the full transform breaks the tie, and the
    // transform is carried out step by step to break it the same way.
    const int cell = side / kHashSide;
    // cell is side / 8 (32 for side 256), so each of the 64 sums covers a cell x cell block, in
    // row-major block order.
    std::array<qint64, 64> sums{};
    for (int y = 0; y < side; ++y) {
        const std::uint8_t *row = &square[size_t(y) * size_t(side)];
        qint64 *band = &sums[size_t(y / cell) * kHashSide];
        for (int bx = 0; bx < kHashSide; ++bx) {
            qint64 s = 0;
            for (int x = bx * cell; x < (bx + 1) * cell; ++x)
                s += row[x];
            band[bx] += s;
        }
    }
    std::array<qint64, 64> ordered = sums;
    std::sort(ordered.begin(), ordered.end());
    // ordered[31] and ordered[32] are the two middle values of 64, and when they differ, v >=
    // ordered[32] equals the strict test against their midpoint below. A flat image, where every
    // sum ties, takes the slow path.
    if (ordered[31] != ordered[32]) {
        quint64 hash = 0;
        for (qint64 v : sums)
            hash = (hash << 1) | (v >= ordered[32] ? 1u : 0u);
        return hash;
    }

    Matrix x(side);
    for (size_t i = 0; i < square.size(); ++i)
        x.v[i] = square[i] / 255.0;

    // Full decomposition, lowest band zeroed, reconstruction.
    std::vector<Bands> levels;
    levels.reserve(size_t(ll_max_level));
    Matrix approx = std::move(x);
    // Each level halves the side, so ll_max_level levels reach the 1 x 1 band. aa is reset after
    // the move, leaving only the detail bands stored for reconstruction.
    for (int level = 0; level < ll_max_level; ++level) {
        Bands b = dwt2(approx);
        approx = std::move(b.aa);
        b.aa = Matrix();
        levels.push_back(std::move(b));
    }
    for (double &v : approx.v)
        v *= 0.0;
    // Rebuilds from the coarsest level outwards, releasing each level's bands as soon as they have
    // been used.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        approx = idwt2(approx, *it);
        *it = Bands();
    }

    // Decomposition down to the 8 x 8 band.
    for (int level = 0; level < dwt_level; ++level)
        approx = dwt2(approx).aa;

    // approx has side 8 here, since side is 2^ll_max_level and ll_max_level - 3 halvings were
    // applied, so its 64 values fill the array exactly.
    std::array<double, 64> sorted;
    std::copy(approx.v.begin(), approx.v.end(), sorted.begin());
    // After nth_element, index 32 holds the 33rd smallest value and the first 32 slots hold the
    // smaller ones. Their maximum is therefore the 32nd, and the median is the mean of the two.
    std::nth_element(sorted.begin(), sorted.begin() + 32, sorted.end());
    const double upper = sorted[32];
    const double lower = *std::max_element(sorted.begin(), sorted.begin() + 32);
    const double median = (lower + upper) / 2.0;
    quint64 hash = 0;
    for (double v : approx.v)
        hash = (hash << 1) | (v > median ? 1u : 0u);
    return hash;
}

std::optional<quint64> bgr_frame_whash(const std::uint8_t *bgr, int width, int height, qsizetype stride)
{
    if (!bgr || width <= 0 || height <= 0)
        return std::nullopt;
    // Wraps the caller's buffer without copying; const_cast is there only because this cv::Mat
    // constructor takes a non-const pointer, and the data is only read.
    const cv::Mat frame(height, width, CV_8UC3, const_cast<std::uint8_t *>(bgr), size_t(stride));
    const cv::Mat grey = grey_from_bgr(frame);
    return wavelet_hash_grey(grey.data, grey.cols, grey.rows, qsizetype(grey.step));
}

// An empty decode, or any std::exception from decoding or hashing, gives no value.
std::optional<quint64> image_file_whash(const QString &path, ImageDecode decode)
{
    try {
        const cv::Mat grey = decode_grey(path, decode);
        if (grey.empty())
            return std::nullopt;
        const cv::Mat continuous = grey.isContinuous() ? grey : grey.clone();
        return wavelet_hash_grey(continuous.data, continuous.cols, continuous.rows, qsizetype(continuous.step));
    } catch (const std::exception &) {
        return std::nullopt; // unreadable or undecodable image
    }
}
