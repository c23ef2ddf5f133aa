/*
 * Builds BMP files byte by byte in memory, writes PNGs through GDI+, and gives the bitmap tests
 * file, folder and memory helpers. Put16 and Put32 write little-endian fields. Headers writes the
 * 14-byte file header and the common info-header fields, and each image builder appends its
 * palette or masks and then its pixel rows. TempFolder reads the process's temp path, so once
 * UsePrivateTempFolder has pointed TMP and TEMP at a folder of the program's own, TempFile and
 * TempBitmaps use that folder; it must run before the first TempFile for files to land there.
 */
#include "BitmapTestSupport.h"

#include <objidl.h>

#include <gdiplus.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GdiPlusDll.h"

namespace bitmaptest {
namespace {

// Low byte first, as every BMP field is stored; only the low 16 bits of v are kept.
void Put16(Bytes* b, unsigned v) {
  b->push_back(static_cast<unsigned char>(v));
  b->push_back(static_cast<unsigned char>(v >> 8));
}
// Two halves, low first: 0x00FF0000 is written as 00 00 FF 00.
void Put32(Bytes* b, DWORD v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// GetTempPathA looks at TMP first and returns a path ending in a backslash, so after
// UsePrivateTempFolder this is the private folder; n is the length without the terminating NUL.
std::string TempFolder() {
  char folder[MAX_PATH];
  const DWORD n = GetTempPathA(sizeof folder, folder);
  return std::string(folder, n);
}

// The executable's name without its folder and cut at its first dot, so bitmap.tests.exe gives
// bitmap.
std::string ProgramName() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string name(path, n);
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The file header and the fields every info header starts with, up to biClrImportant.
Bytes Headers(DWORD headerSize, long width, long height, int depth, DWORD compression,
              DWORD colours, DWORD pixelBytes) {
  // Pixels start after the 14-byte file header, the info header and 4 bytes per palette entry: for
  // a MonoBmp that is 14 + 40 + 2 * 4 = 62.
  const DWORD offset = 14 + headerSize + colours * 4;
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  Put32(&b, offset + pixelBytes);  // bfSize
  Put32(&b, 0);
  Put32(&b, offset);
  Put32(&b, headerSize);
  Put32(&b, static_cast<DWORD>(width));
  // A positive height marks rows stored bottom-up, which every builder here writes.
  Put32(&b, static_cast<DWORD>(height));
  Put16(&b, 1);
  Put16(&b, static_cast<unsigned>(depth));
  Put32(&b, compression);
  Put32(&b, pixelBytes);
  Put32(&b, 2835);  // 72 dpi
  Put32(&b, 2835);
  Put32(&b, colours);
  Put32(&b, 0);
  return b;
}

}  // namespace

Bytes MakeBmp(long width, long height, int depth, const std::vector<RGBQUAD>& palette,
              const PixelFn& pixel) {
  // Bits per row are rounded up to a multiple of 32 and then given in bytes: 577 pixels at 24 bits
  // give (13848 + 31) / 32 * 4 = 1732, one byte of padding past 1731.
  const long stride = (width * depth + 31) / 32 * 4;
  Bytes b = Headers(40, width, height, depth, BI_RGB, static_cast<DWORD>(palette.size()),
                    static_cast<DWORD>(stride * height));
  for (const RGBQUAD& q : palette) {
    b.push_back(q.rgbBlue);
    b.push_back(q.rgbGreen);
    b.push_back(q.rgbRed);
    b.push_back(0);
  }
  // Rows go out last first, so the file is bottom-up while the callback still sees y = 0 as the
  // top.
  for (long row = height - 1; row >= 0; --row) {  // bottom-up
    // Zeroed so padding stays 0 and the OR below for 1- and 4-bit pixels starts from clear bits.
    Bytes line(static_cast<size_t>(stride), 0);
    for (long x = 0; x < width; ++x) {
      const DWORD v = pixel(x, row);
      switch (depth) {
        // The leftmost pixel takes the high bit: x = 2 goes to byte 0 under mask 0x20.
        case 1: line[x / 8] |= static_cast<unsigned char>((v & 1) << (7 - x % 8)); break;
        // Even x takes the high nibble and odd x the low one.
        case 4: line[x / 2] |= static_cast<unsigned char>((v & 15) << (x % 2 ? 0 : 4)); break;
        case 8: line[x] = static_cast<unsigned char>(v); break;
        // 0xRRGGBB is written blue, green, red, low byte first.
        case 24:
          line[3 * x] = static_cast<unsigned char>(v);
          line[3 * x + 1] = static_cast<unsigned char>(v >> 8);
          line[3 * x + 2] = static_cast<unsigned char>(v >> 16);
          break;
        // Other depths, such as the 16-bit test case, leave the pixel bytes zero under a header
        // that states that depth.
        default: break;
      }
    }
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

Bytes MonoBmp(const std::vector<std::string>& rows) {
  // The width comes from the first row and every row is indexed at it; no rows give a 0 x 0 image.
  const long width = rows.empty() ? 0 : static_cast<long>(rows[0].size());
  return MakeBmp(width, static_cast<long>(rows.size()), 1,
                 {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}},
                 [&](long x, long y) -> DWORD { return rows[y][x] == '#' ? 0 : 1; });
}

Bytes BlankMonoBmp(long width, long height) {
  // Computed in 64 bits so a width of 500,000,000 cannot overflow: (500000000 + 31) / 32 * 4 =
  // 62,500,000 bytes.
  const DWORD stride = static_cast<DWORD>((static_cast<uint64_t>(width) + 31) / 32 * 4);
  Bytes b = Headers(40, width, height, 1, BI_RGB, 2, stride * static_cast<DWORD>(height));
  Put32(&b, 0x00000000);  // black
  Put32(&b, 0x00FFFFFF);  // white
  // Zero pixel bytes are palette index 0, black, and are written in one resize.
  b.resize(b.size() + static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
  return b;
}

Bytes MakeV4Bmp(long width, long height, const PixelFn& argb) {
  // There is no palette, and 4 bytes a pixel keep every row a multiple of 4, so no padding is
  // needed.
  Bytes b = Headers(108, width, height, 32, BI_BITFIELDS, 0,
                    static_cast<DWORD>(4 * width * height));
  Put32(&b, 0x00FF0000);  // red, green, blue and alpha masks
  Put32(&b, 0x0000FF00);
  Put32(&b, 0x000000FF);
  Put32(&b, 0xFF000000);
  Put32(&b, 0x73524742);  // 'sRGB'
  // Nine endpoint words and three gamma words: 40 + 16 for the masks + 4 + 48 = 108 bytes of
  // header.
  for (int i = 0; i < 12; ++i) Put32(&b, 0);  // endpoints and gamma
  // Each pixel is one little-endian word, so 0xAARRGGBB lands as blue, green, red, alpha, matching
  // the masks.
  for (long row = height - 1; row >= 0; --row)
    for (long x = 0; x < width; ++x) Put32(&b, argb(x, row));
  return b;
}

bool WritePng(const std::string& path, long width, long height, const PixelFn& argb) {
  namespace gp = Gdiplus::DllExports;
  CGdiPlusDll gdiPlus;
  if (!gdiPlus.Started()) return false;
  Gdiplus::GpBitmap* bitmap = nullptr;
  // A stride of 0 with no buffer lets GDI+ allocate the pixels itself.
  if (gp::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &bitmap) !=
      Gdiplus::Ok)
    return false;
  // GDI+ counts y from the top, as PixelFn does, so no row flipping is needed here.
  for (long y = 0; y < height; ++y)
    for (long x = 0; x < width; ++x) gp::GdipBitmapSetPixel(bitmap, x, y, argb(x, y));
  CLSID png;
  bool saved = false;
  // A negative result means no PNG encoder was found; nothing is saved and the function returns
  // false.
  if (CGdiPlusDll::GetEncoderClsid(L"image/png", &png) >= 0) {
    std::wstring wide(path.begin(), path.end());
    saved = gp::GdipSaveImageToFile(bitmap, wide.c_str(), &png, nullptr) == Gdiplus::Ok;
  }
  gp::GdipDisposeImage(bitmap);
  return saved;
}

void UsePrivateTempFolder() {
  // Runs once per process: a second call would read the already redirected folder and nest another
  // folder inside it.
  static bool done = false;
  if (done) return;
  done = true;
  const std::string folder = TempFolder() + "bmp_" + ProgramName() + "\\";
  // The result is not checked, so a folder left by an earlier run is simply reused.
  CreateDirectoryA(folder.c_str(), nullptr);
  SetEnvironmentVariableA("TMP", folder.c_str());
  SetEnvironmentVariableA("TEMP", folder.c_str());
}

// No separator is added; TempFolder's path already ends in a backslash.
std::string TempFile(const char* name) { return TempFolder() + name; }

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is evaluated first, so the file is always closed; true needs both a full write and a
  // successful close.
  return std::fclose(f) == 0 && ok;
}

Bytes ReadBytes(const std::string& path) {
  Bytes bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  // A missing file gives an empty vector, the same as an empty file.
  if (!f) return bytes;
  unsigned char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

bool FileExists(const std::string& path) {
  // Any attributes count, so a folder with that name is reported as existing too.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> TempBitmaps() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  // Returns full paths of the matches, and an empty list when nothing matches.
  HANDLE find = FindFirstFileA((TempFolder() + "_kvr*.bmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  // A do-while is used because FindFirstFileA has already filled in the first match.
  do names.push_back(TempFolder() + found.cFileName);
  while (FindNextFileA(find, &found));
  FindClose(find);
  return names;
}

size_t CommittedPrivateBytes() {
  size_t total = 0;
  MEMORY_BASIC_INFORMATION info;
  // Walks from address 0 one region at a time; VirtualQuery answers 0 past the last region, which
  // ends the loop.
  for (const BYTE* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;) {
    // Only committed private pages count, not mapped files or module images.
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    const BYTE* next = static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize;
    if (next <= at) break;  // the top of the address space
    at = next;
  }
  return total;
}

// High and low nibbles above 9 come out as the characters after '9', so byte 0x4D gives "4=".
std::string Nibbles(const Bytes& bytes) {
  std::string text;
  for (unsigned char b : bytes) {
    text += static_cast<char>(0x30 + (b >> 4));
    text += static_cast<char>(0x30 + (b & 0x0F));
  }
  return text;
}

}  // namespace bitmaptest
