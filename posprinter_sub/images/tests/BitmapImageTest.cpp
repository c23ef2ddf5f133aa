// Image reading and 1-bit conversion: reader results, the ordered dither, scaling, raster
// records and their limits, and the GDI+ conversion into a temporary BMP.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "BitmapTestSupport.h"
#include "DibImage.h"
#include "GdiPlusDll.h"
#include "RJDevice.h"
#include "builder_support.h"

namespace bitmaptest {
namespace {

using buildertest::Hex;
using buildertest::ToHex;

// The 8 x 8 threshold matrix of the ordered dither, [x mod 8][y mod 8], as published.
constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// Two-entry palette with index 0 black and index 1 white; a source that returns 0 for a pixel
// paints it black.
const std::vector<RGBQUAD> kBlackWhite = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};

// Frees the reader's DIBs through CDibImage::Free, so a Dib is released by the image class rather
// than by a plain delete[].
struct DibFree {
  void operator()(BYTE* dib) const { CDibImage().Free(dib); }
};
using Dib = std::unique_ptr<BYTE[], DibFree>;
using Raster = std::unique_ptr<DibRaster, DibRasterDeleter>;

// Copies only dataLength bytes, the rows the image really has. For a stored raster, `size` counts
// the rows rounded up to 8 and is larger.
Bytes DataOf(const DibRaster* raster) {
  return Bytes(raster->data, raster->data + raster->dataLength);
}

// A packed 1-bit DIB (no file header), every pixel index 0.
Bytes MonoDib(long width, long height) {
  // Rows are padded to whole 32-bit words: width 10 gives (10 + 31) / 32 * 4 = 4 bytes, and width
  // 577 gives 76.
  const long stride = (width + 31) / 32 * 4;
  // The 40-byte header, two RGBQUAD entries (8 bytes), then the pixels. Zero-filling leaves
  // biCompression at BI_RGB and every pixel at index 0.
  Bytes dib(40 + 8 + static_cast<size_t>(stride) * height, 0);
  auto* info = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  info->biSize = 40;
  info->biWidth = width;
  info->biHeight = height;
  info->biPlanes = 1;
  info->biBitCount = 1;
  info->biClrUsed = 2;
  // Offsets 44-46 are the blue, green and red of palette entry 1, making it white. Entry 0 stays
  // black, so every dot of this DIB prints.
  dib[40 + 4] = dib[40 + 5] = dib[40 + 6] = 255;
  return dib;
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override { UsePrivateTempFolder(); }

  // dib starts null, so a reader that leaves the pointer alone on failure yields an empty Dib. The
  // expected result code is checked before the DIB is wrapped for freeing.
  Dib Read(const Bytes& bmp, long width, int expect = CDibImage::kReadOk) {
    BYTE* dib = nullptr;
    EXPECT_EQ(expect, image_.ReadDIBMemory(&dib, bmp.data(), static_cast<long>(bmp.size()), width));
    return Dib(dib);
  }
  // Reads at the image's own size (requested width 0), then builds a print raster for a 576-dot
  // line with a 4095-row limit in standard mode.
  Raster Mono(const Bytes& bmp, bool turn180 = false) {
    Dib dib = Read(bmp, 0);
    if (!dib) return nullptr;
    long error = -1;
    // Alignment -1 is a named alignment, so the dot-position check is skipped and only the size
    // limits can refuse the image.
    Raster raster(image_.MakeMonoRaster(dib.get(), -1, 576, 4095, 0, turn180, &error));
    EXPECT_EQ(CDibImage::kRasterOk, error);
    return raster;
  }

  CDibImage image_;
};

// ---- dither ------------------------------------------------------------------------------

TEST_F(ImageTest, GreyLevelsFollowTheThresholdMatrix) {
  // Each row is an 8 x 8 grey square and the number of its 64 dots expected to print.
  struct {
    BYTE grey;
    int printed;  // of 64 dots
  } rows[] = {
      {255, 0},   // t = 63 whitens every position
      {0, 64},    // t = 0 stays black everywhere
      {128, 31},  // t = 32 whitens the 33 positions with a threshold of 0-32
      {4, 62},    // t = 1 whitens the positions with a threshold of 0 and 1
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.grey);
    // Multiplying by 0x010101 copies the grey into the blue, green and red bytes, so the
    // brightness is grey * 3 / 12.
    const DWORD rgb = row.grey * 0x010101u;
    Raster raster = Mono(MakeBmp(8, 8, 24, {}, [&](long, long) { return rgb; }));
    ASSERT_TRUE(raster);
    int printed = 0;
    for (long y = 0; y < 8; ++y) {
      for (long x = 0; x < 8; ++x) {
        // The raster is one byte (8 dots) wide, so data[y] is row y and column x is bit 7 - x.
        const bool dot = (raster->data[y] >> (7 - x)) & 1;
        printed += dot;
        // Thresholds count rows as the DIB stores them, bottom-up.
        const int t = row.grey * 3 / 12;
        // Raster row y is DIB storage row 7 - y, because FillRaster turns the bottom-up rows
        // top-down. A threshold of 0 still prints when t is 0, since the ditherer skips black
        // pixels.
        const bool white = t != 0 && t >= kBayer[x][7 - y];
        EXPECT_EQ(!white, dot) << "x " << x << " y " << y;
      }
    }
    EXPECT_EQ(row.printed, printed);
  }
}

// Odd columns use entry 1, which is black, so dots 1, 3, 5 and 7 print: bits 01010101 are 55.
TEST_F(ImageTest, BrightnessNotIndexDecides) {
  // Palette entry 0 white, entry 1 black: the entry-1 pixels print.
  Raster raster = Mono(MakeBmp(8, 1, 1, {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}},
                               [](long x, long) -> DWORD { return x % 2; }));
  ASSERT_TRUE(raster);
  EXPECT_EQ("55", ToHex(DataOf(raster.get())));
}

// Palettes of 16 and 256 entries in which one index is black and the rest white.
TEST_F(ImageTest, FourAndEightBitPalettesReadByBrightness) {
  std::vector<RGBQUAD> palette(16, RGBQUAD{255, 255, 255, 0});
  palette[3] = RGBQUAD{0, 0, 0, 0};
  // High nibble is the left pixel.
  Raster four = Mono(MakeBmp(8, 1, 4, palette, [](long x, long) -> DWORD { return x < 2 ? 3 : 1; }));
  ASSERT_TRUE(four);
  EXPECT_EQ("C0", ToHex(DataOf(four.get())));
  // Growing to 256 keeps the first 16 entries, including the black index 3. Only index 200 is used
  // as black below, at x = 7, giving 01.
  palette.resize(256, RGBQUAD{255, 255, 255, 0});
  palette[200] = RGBQUAD{0, 0, 0, 0};
  Raster eight =
      Mono(MakeBmp(8, 1, 8, palette, [](long x, long) -> DWORD { return x == 7 ? 200 : 0; }));
  ASSERT_TRUE(eight);
  EXPECT_EQ("01", ToHex(DataOf(eight.get())));
}

// ---- raster records ------------------------------------------------------------------------

TEST_F(ImageTest, MonoRastersOfSmallPatterns) {
  // '#' prints. Size is the width in bytes times the rows rounded up to 8: 8 x 2 gives 1 * 8, and
  // 16 x 3 or 10 x 1 give 2 * 8.
  struct {
    const char* name;
    std::vector<std::string> rows;
    const char* data;
    long width, height, size;
  } rows[] = {
      {"8x2", {"#.#.#.#.", "########"}, "AA FF", 1, 2, 8},
      {"16x3", {"################", "#.......#.......", "........########"},
       "FF FF 80 80 00 FF", 2, 3, 16},
      {"10x1: spare bits at the end", {"##.......#"}, "C0 40", 2, 1, 16},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Raster raster = Mono(MonoBmp(row.rows));
    ASSERT_TRUE(raster);
    EXPECT_EQ(row.data, ToHex(DataOf(raster.get())));
    EXPECT_EQ(row.width, raster->width);
    EXPECT_EQ(row.height, raster->height);
    EXPECT_EQ(row.size, raster->size);
  }
}

// Ten dots round up to 16, leaving 6 spare bits per row. A turned print raster places them first,
// with offset 16 - 10 = 6.
TEST_F(ImageTest, TurnedRastersPutTheSpareBitsWhereTheyBelong) {
  const Bytes bmp = MonoBmp({"#.........", "##.......#"});
  // Row "##.......#" turned has dots at columns 0, 8 and 9, which land at 6, 14 and 15: bytes 02
  // 03. The first row's dot lands at 15: bytes 00 01.
  Raster mono = Mono(bmp, /*turn180=*/true);
  ASSERT_TRUE(mono);
  // Print raster: the turned image ends at the right edge of 16 dots.
  EXPECT_EQ("02 03 00 01", ToHex(DataOf(mono.get())));

  Dib dib = Read(bmp, 0);
  long error = -1;
  // A stored raster turns the image with offset 0. The same rows give dots at 0, 8 and 9 (80 C0),
  // then at 9 (00 40).
  Raster nv(image_.MakeNVRaster(dib.get(), -1, 576, 0, 1, &error, CDibImage::kKindNv));
  ASSERT_TRUE(nv);
  // Stored raster: the spare bits stay at the end; the height is rounded up to 8 rows.
  EXPECT_EQ("80 C0 00 40", ToHex(DataOf(nv.get())));
  // Stored rasters report the height rounded up to 8. dataLength keeps the 2 real rows of 2 bytes,
  // and `size` covers 2 bytes by 8 rows.
  EXPECT_EQ(8, nv->height);
  EXPECT_EQ(16, nv->size);
  EXPECT_EQ(4, nv->dataLength);
}

// Kind 1 rows are named download and kind 2 rows NV. Error 1 comes from the size limits and error
// 2 from the dot-position check.
TEST_F(ImageTest, StoredRasterLimits) {
  struct {
    const char* name;
    long kind, width, height, lineWidth, alignment, pageMode, error;
  } rows[] = {
      {"download: 2040 x 256 is 65280 bytes", 1, 2040, 256, 2040, -1, 0, 0},
      {"download: wider than 2040", 1, 2048, 8, 4096, -1, 0, 1},
      {"download: 2041 rows round to 2048", 1, 8, 2041, 576, -1, 0, 1},
      {"download: over 65524 bytes", 1, 2040, 264, 2040, -1, 0, 1},
      {"NV: 8184 x 248", 2, 8184, 248, 8184, -1, 0, 0},
      {"NV: wider than 8184", 2, 8192, 8, 8192, -1, 0, 1},
      {"NV: 2304 rows", 2, 8, 2304, 576, -1, 0, 0},
      {"NV: 2305 rows", 2, 8, 2305, 576, -1, 0, 1},
      {"NV: over 260096 bytes", 2, 8184, 256, 8184, -1, 0, 1},
      {"wider than the line", 2, 577, 8, 576, -1, 0, 1},
      {"dot position off the line", 2, 200, 8, 576, 377, 0, 2},
      {"dot position up to the edge", 2, 200, 8, 576, 376, 0, 0},
      {"dot position near the 32-bit limit", 2, 200, 8, 576, 0x7FFFFF80, 0, 2},
      {"page mode does not check the position", 2, 200, 8, 576, 377, 1, 0},
      {"right alignment is no position", 1, 576, 8, 576, -3, 0, 0},
  };
  // 2040 x 264 / 8 = 67320 bytes, over 65524. 8184 x 256 / 8 = 261888 bytes, over 260096. 200 dots
  // at 377 pass 576 - 200 = 376.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every pixel of the blank DIB prints, though only the limits matter here.
    const Bytes dib = MonoDib(row.width, row.height);
    long error = -1;
    Raster raster(image_.MakeNVRaster(dib.data(), row.alignment, row.lineWidth, row.pageMode, 0,
                                      &error, row.kind));
    EXPECT_EQ(row.error, error);
    EXPECT_EQ(row.error == 0, raster != nullptr);
  }
}

// A print raster checks the rounded-up width against the line and the unrounded row count against
// heightLimit.
TEST_F(ImageTest, PrintRasterLimits) {
  struct {
    const char* name;
    long width, height, lineWidth, heightLimit, alignment, error;
  } rows[] = {
      {"577 dots round to 584", 577, 8, 576, 4095, -1, 1},
      {"4096 rows", 8, 4096, 576, 4095, -1, 1},
      {"4095 rows", 8, 4095, 576, 4095, -1, 0},
      {"position 377 + 200", 200, 8, 576, 4095, 377, 2},
      {"position near the 32-bit limit", 200, 8, 576, 4095, 0x7FFFFF80, 2},
  };
  // 577 dots round up to 584, which is over 576. 4096 rows exceed the limit of 4095, while 4095
  // rows fit exactly.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes dib = MonoDib(row.width, row.height);
    long error = -1;
    Raster raster(image_.MakeMonoRaster(dib.data(), row.alignment, row.lineWidth,
                                        row.heightLimit, 0, 0, &error));
    EXPECT_EQ(row.error, error);
    // A raster is only built when no error is reported, and its height keeps the image's own row
    // count.
    if (raster) {
      EXPECT_EQ(row.height, raster->height);  // not rounded
    }
  }
}

// ---- readers -------------------------------------------------------------------------------

TEST_F(ImageTest, FileReaderResults) {
  // Variants of one valid BMP: missing its last byte, with a BITMAPCOREHEADER size, or re-encoded
  // as 8-bit with biCompression set.
  const Bytes good = MonoBmp({"#.#.#.#."});
  Bytes truncated = good;
  truncated.pop_back();
  Bytes rle = MakeBmp(8, 1, 8, std::vector<RGBQUAD>(256), [](long, long) { return 0u; });
  // 14 skips the file header, and 16 is biCompression's offset inside the BITMAPINFOHEADER.
  rle[14 + 16] = 1;  // BI_RLE8
  Bytes core = good;
  // 14 is where biSize begins. The value 12 is the size of the older core header.
  core[14] = 12;  // a BITMAPCOREHEADER size
  struct {
    const char* name;
    Bytes bytes;
    int result;
  } rows[] = {
      {"a BMP", good, 0},
      {"not BM", Hex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52"), 2},
      {"shorter than the header says", truncated, 2},
      {"shorter than a file header", Hex("42 4D 10"), 2},
      {"compressed", rle, 3},
      {"16 bits", MakeBmp(2, 1, 16, {}, [](long, long) { return 0u; }), 3},
      {"108-byte header, 32 bits", MakeV4Bmp(2, 1, [](long, long) { return 0xFF000000u; }), 3},
      {"12-byte header", core, 3},
  };
  const std::string path = TempFile("reader.bmp");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(WriteBytes(path, row.bytes));
    // A non-null sentinel, so the test can see that a failing read leaves the output pointer as it
    // was.
    BYTE* dib = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(row.result, image_.ReadDIBFile(&dib, path.c_str(), 0));
    // Only a successful read hands back a DIB to free.
    if (row.result == 0) {
      image_.Free(dib);
    } else {
      EXPECT_EQ(reinterpret_cast<BYTE*>(1), dib);  // untouched on failure
    }
  }
  DeleteFileA(path.c_str());
  BYTE* dib = nullptr;
  // A missing file and a null path both return 1, before any bytes are read.
  EXPECT_EQ(1, image_.ReadDIBFile(&dib, TempFile("missing.bmp").c_str(), 0));
  EXPECT_EQ(1, image_.ReadDIBFile(&dib, nullptr, 0));
}

// Each read is given a buffer exactly `length` long, so reading past it would leave the
// allocation.
TEST_F(ImageTest, MemoryReaderStaysInsideItsBytes) {
  const Bytes good = MonoBmp({"#.#.#.#."});
  Bytes manyColours = good;
  // Offset 32 of the info header is biClrUsed. Setting its low bytes to FF asks for 65535 colours,
  // far more than the file holds.
  manyColours[14 + 32] = 0xFF;  // biClrUsed: a colour table far beyond the data
  manyColours[14 + 33] = 0xFF;
  // Sentinel meaning the buffer's full size, resolved per row below.
  constexpr long kAll = 0x7FFFFFFF;
  struct {
    const char* name;
    Bytes bytes;
    long length;  // kAll: all of them
    int result;
  } rows[] = {
      {"a BMP", good, kAll, 0},
      {"no bytes", good, 0, 1},
      {"negative length", good, -5, 1},
      {"not BM", Hex("41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F"), kAll, 2},
      {"13 bytes", good, 13, 2},
      {"one byte short of bfSize", good, static_cast<long>(good.size()) - 1, 2},
      {"only the headers", good, 14 + 40, 2},
      {"colour table past the end", manyColours, kAll, 2},
      {"108-byte header", MakeV4Bmp(2, 1, [](long, long) { return 0u; }), kAll, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const long length = row.length == kAll ? static_cast<long>(row.bytes.size()) : row.length;
    // An exact-size copy, so that a read past `length` would leave the allocation.
    std::unique_ptr<BYTE[]> copy(new BYTE[length > 0 ? length : 1]);
    if (length > 0) std::memcpy(copy.get(), row.bytes.data(), static_cast<size_t>(length));
    BYTE* dib = nullptr;
    EXPECT_EQ(row.result, image_.ReadDIBMemory(&dib, copy.get(), length, 0));
    image_.Free(dib);
  }
  BYTE* dib = nullptr;
  // A null source with a positive length returns 1.
  EXPECT_EQ(1, image_.ReadDIBMemory(&dib, nullptr, 10, 0));
}

// A width of 0 or less reads the image as it is. A larger width goes through the ditherer and a
// smaller one through the GDI stretch.
TEST_F(ImageTest, RequestedWidthScales) {
  struct {
    const char* name;
    long width, height, requested, outWidth, outHeight;
  } rows[] = {
      {"as is", 200, 16, 0, 200, 16},
      {"-11 reads as is", 200, 16, -11, 200, 16},
      {"enlarged by the ditherer", 200, 16, 300, 300, 24},
      {"the same width", 200, 16, 200, 200, 16},
      {"shrunk: width rounded up to 8", 200, 16, 100, 104, 8},
      {"shrunk: height rounded down to 8", 200, 40, 100, 104, 16},
      {"shrunk flatter than 8 rows keeps a row", 200, 4, 100, 104, 1},
  };
  // Shrinking 200 x 40 to 100: the width becomes (100 + 7) / 8 * 8 = 104, and the height 104 * 40
  // / 200 = 20.8, which rounds down to 16. 200 x 4 gives 2.08, which becomes 0 and then 1.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Dib dib = Read(MakeBmp(row.width, row.height, 24, {}, [](long, long) { return 0u; }),
                   row.requested);
    ASSERT_TRUE(dib);
    EXPECT_EQ(row.outWidth, CDibImage::GetWidth(dib.get()));
    EXPECT_EQ(row.outHeight, CDibImage::GetHeight(dib.get()));
    // Every output, shrunk or enlarged, is 1 bit deep.
    EXPECT_EQ(1, reinterpret_cast<const BITMAPINFOHEADER*>(dib.get())->biBitCount);
  }
}

// 500,000,000 x 1 dots in 62.5 MB: the bytes are read, the conversion's tables cannot be had.
TEST_F(ImageTest, AnImageTooWideToConvertIsOutOfMemory) {
  // The stride is 500000000 / 32 * 4 = 62500000 bytes, plus 62 header bytes. The ditherer's column
  // tables need 5 bytes per column.
  const std::string path = TempFile("wide.bmp");
  {
    const Bytes bmp = BlankMonoBmp(500000000, 1);
    ASSERT_EQ(62500062u, bmp.size());
    BYTE* dib = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(CDibImage::kReadUnsupported,
              image_.ReadDIBMemory(&dib, bmp.data(), static_cast<long>(bmp.size()), 0));
    // The refused read leaves the sentinel untouched, and so does the file path below.
    EXPECT_EQ(reinterpret_cast<BYTE*>(1), dib);
    ASSERT_TRUE(WriteBytes(path, bmp));
  }
  BYTE* dib = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(CDibImage::kReadUnsupported, image_.ReadDIBFile(&dib, path.c_str(), 0));
  EXPECT_EQ(reinterpret_cast<BYTE*>(1), dib);
  DeleteFileA(path.c_str());
}

// The target height is height * requested / width. 64 x 455 at 576 gives 4095 rows, within the
// print limit, while 456 gives 4104.
TEST_F(ImageTest, EnlargedImagesMeetTheRoomBeforeTheyAreBuilt) {
  const DibRoom print{CDibImage::kKindPrint, 576, 4095};
  const DibRoom nv{CDibImage::kKindNv, 576, 0};
  const DibRoom download{CDibImage::kKindDownload, 576, 0};
  struct {
    const char* name;
    long width, height, requested;
    const DibRoom* room;
    int result;
  } rows[] = {
      // 1618 x 576 = 931968 rows of 72 bytes: just within what the ditherer builds (64 MiB);
      // 1619 x 576 rows are beyond it, but the room answers first.
      {"1 x 1618 at 576: 931968 rows", 1, 1618, 576, &print, CDibImage::kReadTooBig},
      {"1 x 1619 at 576: 932544 rows", 1, 1619, 576, &print, CDibImage::kReadTooBig},
      // 4095 x 352 rows of 44 bytes are 63.4 MB; 4095 x 353 rows of 48 bytes 69.4 MB
      {"1 x 4095 at 352: 1441440 rows", 1, 4095, 352, &print, CDibImage::kReadTooBig},
      {"1 x 4095 at 353: 1445535 rows", 1, 4095, 353, &print, CDibImage::kReadTooBig},
      // 7456541 x 576 rows is 2^32 + 320: refused whole, not read as 320 rows
      {"no room: 1 x 7456541 at 576, rows past 32 bits", 1, 7456541, 576, nullptr,
       CDibImage::kReadUnsupported},
      // 2^38 rows of 2^26 bytes: 2^64 bytes, 0 in 64 bits
      {"no room: 1 x 512 at 2^29 dots, bytes past 64 bits", 1, 512, 1L << 29, nullptr,
       CDibImage::kReadUnsupported},
      {"64 x 455 at 576: 4095 rows", 64, 455, 576, &print, CDibImage::kReadOk},
      {"64 x 456 at 576: 4104 rows", 64, 456, 576, &print, CDibImage::kReadTooBig},
      {"wider than the line", 8, 1, 584, &print, CDibImage::kReadTooBig},
      {"no room given", 64, 456, 576, nullptr, CDibImage::kReadOk},
      // At its own size the raster builder decides, as before.
      {"own size, 4096 rows", 8, 4096, 0, &print, CDibImage::kReadOk},
      {"NV: 64 x 256 at 576: 2304 rows", 64, 256, 576, &nv, CDibImage::kReadOk},
      {"NV: 64 x 257 at 576: 2313 rows", 64, 257, 576, &nv, CDibImage::kReadTooBig},
      // 576 x 904 / 8 = 65088 bytes; 576 x 1024 / 8 = 73728 bytes, over 65524
      {"download: 64 x 100 at 576: 900 rows", 64, 100, 576, &download, CDibImage::kReadOk},
      {"download: 64 x 113 at 576: 1017 rows", 64, 113, 576, &download,
       CDibImage::kReadTooBig},
  };
  // NV: 257 * 9 = 2313 rows round up to 2320, over 2304. Download: 1017 rows round up to 1024, and
  // 576 * 1024 / 8 = 73728 bytes.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes bmp = BlankMonoBmp(row.width, row.height);
    BYTE* raw = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(row.result, image_.ReadDIBMemory(&raw, bmp.data(), static_cast<long>(bmp.size()),
                                               row.requested, row.room));
    if (row.result == CDibImage::kReadOk) {
      // Adopting the pointer frees the DIB when the block ends.
      Dib dib(raw);
    } else {
      EXPECT_EQ(reinterpret_cast<BYTE*>(1), raw);
    }
  }
}

// Ditherable divides the 64 MiB limit by the 1-bit stride. At 576 dots the stride is 72, and 2^26
// / 72 = 932067 rows.
TEST_F(ImageTest, TheDitherersLimitIsExact) {
  struct {
    const char* name;
    long dots;
    int64_t rows;
    bool built;
  } rows[] = {
      // 2^26 bytes / 72 bytes a row = 932067.6 rows
      {"576 dots x 932067 rows", 576, 932067, true},
      {"576 dots x 932068 rows", 576, 932068, false},
      // Rows of 2^26 bytes: 2^38 + 1 of them are 2^64 + 2^26 bytes, 2^26 in 64 bits
      {"2^29 dots x one row", 1L << 29, 1, true},
      {"2^29 dots x 2^38 + 1 rows", 1L << 29, (int64_t{1} << 38) + 1, false},
      // Rows of 2^28 bytes: 2^36 of them are 2^64 bytes, 0 in 64 bits
      {"2^31 - 1 dots x 2^36 rows", 0x7FFFFFFF, int64_t{1} << 36, false},
      {"no rows", 576, 0, false},
      {"no dots", 0, 1, false},
  };
  // 2^29 dots have a stride of 2^26, so only one row fits. 2^31 - 1 dots have a stride of 2^28, so
  // none do. Zero dots or rows fail before the stride is used as a divisor.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.built, CDibImage::Ditherable(row.dots, row.rows));
  }
}

// 64 x 16 shrunk to width 32 gives 32 * 16 / 64 = 8 rows. Each 4-byte row is the 16 black dots of
// the left half, then the white half.
TEST_F(ImageTest, ShrinkingKeepsBlackAndWhite) {
  // Left half black, right half white, through the GDI stretch.
  Dib dib = Read(MakeBmp(64, 16, 8, kBlackWhite,
                         [](long x, long) -> DWORD { return x < 32 ? 0 : 1; }),
                 32);
  ASSERT_TRUE(dib);
  long error = -1;
  Raster raster(image_.MakeMonoRaster(dib.get(), -1, 576, 4095, 0, 0, &error));
  ASSERT_TRUE(raster);
  EXPECT_EQ(32 / 8, raster->width);
  for (long y = 0; y < raster->height; ++y)
    EXPECT_EQ("FF FF 00 00", ToHex(Bytes(raster->data + 4 * y, raster->data + 4 * y + 4)));
}

// ---- GDI+ conversion -----------------------------------------------------------------------

class TempBitmapTest : public ImageTest {
 protected:
  // The device is built with null handles and a zeroed capability block. It is used only for its
  // temporary-bitmap calls.
  TempBitmapTest() : device_(nullptr, nullptr, &caps_) {}
  void TearDown() override {
    // Deletes any temporary bitmaps a test left behind.
    for (const std::string& name : TempBitmaps()) DeleteFileA(name.c_str());
  }
  PrnCapabilityBlock caps_{};
  CRJDevice device_;
};

// A readable BMP, a text file and a missing path all come back unchanged, and no temporary file is
// made.
TEST_F(TempBitmapTest, ReadableFilesAreUsedAsTheyAre) {
  const std::string bmp = TempFile("plain.bmp");
  const std::string text = TempFile("plain.txt");
  ASSERT_TRUE(WriteBytes(bmp, MonoBmp({"#......."})));
  ASSERT_TRUE(WriteBytes(text, Hex("48 65 6C 6C 6F")));
  EXPECT_EQ(bmp, device_.SaveTempBitmap(bmp.c_str()));
  EXPECT_EQ(text, device_.SaveTempBitmap(text.c_str()));
  const std::string missing = TempFile("missing.bmp");
  EXPECT_EQ(missing, device_.SaveTempBitmap(missing.c_str()));
  EXPECT_TRUE(TempBitmaps().empty());
  DeleteFileA(bmp.c_str());
  DeleteFileA(text.c_str());
}

// A 108-byte-header BMP is converted: the temporary name is the folder, "_kvr", 8 lowercase hex
// digits and ".bmp".
TEST_F(TempBitmapTest, LongHeaderBmpBecomesATemporaryBmp) {
  const std::string source = TempFile("editor.bmp");
  // Opaque black in the first two columns, opaque white elsewhere.
  ASSERT_TRUE(WriteBytes(source, MakeV4Bmp(8, 2, [](long x, long) -> DWORD {
                           return x < 2 ? 0xFF000000u : 0xFFFFFFFFu;
                         })));
  const std::string temp = device_.SaveTempBitmap(source.c_str());
  ASSERT_NE(source, temp);
  const std::string folder = TempFile("");
  ASSERT_EQ(folder.size() + std::strlen("_kvr12345678.bmp"), temp.size()) << temp;
  EXPECT_EQ(folder + "_kvr", temp.substr(0, folder.size() + 4));
  // The first character after the prefix that is not a hex digit must be the dot of ".bmp".
  EXPECT_EQ(temp.find_first_not_of("0123456789abcdef", folder.size() + 4), temp.size() - 4);

  const Bytes converted = ReadBytes(temp);
  ASSERT_GE(converted.size(), 54u);
  // Offset 14 is biSize and offset 28 is biBitCount of the converted file.
  EXPECT_EQ(40, converted[14]);  // a BITMAPINFOHEADER
  EXPECT_EQ(24, converted[28]);  // 24 bits
  BYTE* raw = nullptr;
  ASSERT_EQ(0, image_.ReadDIBFile(&raw, temp.c_str(), 0));
  Dib dib(raw);
  long error = -1;
  Raster raster(image_.MakeMonoRaster(dib.get(), -1, 576, 4095, 0, 0, &error));
  ASSERT_TRUE(raster);
  // Two rows, each with its first two dots black: C0 per row.
  EXPECT_EQ("C0 C0", ToHex(DataOf(raster.get())));

  // Deleting twice is allowed, and the source file is never removed.
  device_.DeleteTempBitmap();
  EXPECT_FALSE(FileExists(temp));
  device_.DeleteTempBitmap();  // nothing left to delete
  EXPECT_TRUE(FileExists(source));
  DeleteFileA(source.c_str());
}

// GDI+ writes the PNG as a 24-bit BMP composited on white. Pixel data starts at 14 + 40 = 54,
// three bytes per pixel in blue-green-red order.
TEST_F(TempBitmapTest, AlphaIsDrawnOnWhite) {
  const std::string png = TempFile("alpha.png");
  const std::string bmp = TempFile("alpha.bmp");
  // Transparent, opaque black, half-transparent black, transparent "black".
  ASSERT_TRUE(WritePng(png, 8, 1, [](long x, long) -> DWORD {
    return x == 1 ? 0xFF000000u : x == 2 ? 0x80000000u : 0x00000000u;
  }));
  CGdiPlusDll gdiPlus;
  ASSERT_TRUE(gdiPlus.Started());
  ASSERT_EQ(1, gdiPlus.ConvertToBmp(bmp.c_str(), png.c_str()));
  const Bytes converted = ReadBytes(bmp);
  ASSERT_GE(converted.size(), 54u + 4);
  EXPECT_EQ(24, converted[28]);
  const unsigned char* pixels = converted.data() + 54;
  // Transparent pixel 0 becomes white and opaque pixel 1 black. Pixel 2, alpha 0x80 black, comes
  // out near mid-grey, and pixel 3 becomes white.
  EXPECT_EQ("FF FF FF 00 00 00", ToHex(Bytes(pixels, pixels + 6)));
  EXPECT_NEAR(127, pixels[6], 2);  // half black on white
  EXPECT_EQ("FF FF FF", ToHex(Bytes(pixels + 9, pixels + 12)));
  // A missing source yields -1, while success yields 1.
  EXPECT_EQ(-1, gdiPlus.ConvertToBmp(bmp.c_str(), TempFile("missing.png").c_str()));
  DeleteFileA(png.c_str());
  DeleteFileA(bmp.c_str());
}

}  // namespace
}  // namespace bitmaptest
