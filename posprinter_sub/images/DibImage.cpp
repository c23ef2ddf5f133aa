// CDibImage: reading a BMP from a file or from memory, and the header fields of a packed DIB.
#include "DibImage.h"

#include "ScopedHandle.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr DWORD kFileHeaderSize = 14;  // BITMAPFILEHEADER
constexpr DWORD kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr DWORD kCoreHeaderSize = 12;  // BITMAPCOREHEADER

DWORD HeaderSize(const BYTE* dib) {
  DWORD size;
  std::memcpy(&size, dib, sizeof size);
  return size;
}

const BITMAPINFOHEADER* Info(const BYTE* dib) {
  return reinterpret_cast<const BITMAPINFOHEADER*>(dib);
}

const BITMAPCOREHEADER* Core(const BYTE* dib) {
  return reinterpret_cast<const BITMAPCOREHEADER*>(dib);
}

bool StartsWithBM(const BYTE* bytes) { return bytes[0] == 'B' && bytes[1] == 'M'; }

DWORD FileSizeField(const BYTE* fileHeader) {
  DWORD size;
  std::memcpy(&size, fileHeader + 2, sizeof size);  // bfSize
  return size;
}

long BitsPerPixel(const BYTE* dib) {
  return HeaderSize(dib) == kInfoHeaderSize ? Info(dib)->biBitCount : Core(dib)->bcBitCount;
}

}  // namespace

// ---- header fields -----------------------------------------------------------------------

long CDibImage::GetWidth(const BYTE* dib) {
  return HeaderSize(dib) == kInfoHeaderSize ? Info(dib)->biWidth : Core(dib)->bcWidth;
}

long CDibImage::GetHeight(const BYTE* dib) {
  return HeaderSize(dib) == kInfoHeaderSize ? Info(dib)->biHeight : Core(dib)->bcHeight;
}

long CDibImage::NumColors(const BYTE* dib) {
  if (HeaderSize(dib) == kInfoHeaderSize && Info(dib)->biClrUsed != 0)
    return static_cast<long>(Info(dib)->biClrUsed);
  switch (BitsPerPixel(dib)) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

long CDibImage::ColorTableSize(const BYTE* dib) {
  return NumColors(dib) * (HeaderSize(dib) == kInfoHeaderSize ? 4 : 3);
}

const BYTE* CDibImage::PixelBits(const BYTE* dib) {
  return dib + HeaderSize(dib) + ColorTableSize(dib);
}

// ---- readers -------------------------------------------------------------------------------

int CDibImage::Convert(BYTE* source, DWORD length, long width, const DibRoom* room,
                       BYTE** dib) {
  if (length < kInfoHeaderSize) return kReadNotBmp;
  if (HeaderSize(source) != kInfoHeaderSize) return kReadUnsupported;
  auto* info = reinterpret_cast<BITMAPINFOHEADER*>(source);
  const long depth = info->biBitCount;
  if (info->biCompression != BI_RGB) return kReadUnsupported;
  // The ditherer reads 1-, 4-, 8- and 24-bit pixels; 16 and 32 bits are not taken.
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return kReadUnsupported;
  if (info->biClrUsed == 0 && depth != 24) info->biClrUsed = 1u << depth;
  const long w = info->biWidth;
  const long h = info->biHeight;
  if (w <= 0 || h <= 0) return kReadUnsupported;  // top-down rows are not taken either
  // The colour table and every row must lie inside the bytes the header announced.
  const uint64_t stride = (static_cast<uint64_t>(w) * depth + 31) / 32 * 4;
  const uint64_t need = kInfoHeaderSize + static_cast<uint64_t>(info->biClrUsed) * 4 +
                        stride * static_cast<uint64_t>(h);
  if (need > length) return kReadNotBmp;

  try {
    Buffer result;
    if (width > 0 && width < w) {
      const Buffer stretched = StretchDown(source, width);
      if (!stretched) return kReadUnsupported;
      result = Dither(stretched.get(), GetWidth(stretched.get()), GetHeight(stretched.get()));
    } else if (width <= 0) {
      result = Dither(source, w, h);
    } else {
      // Enlarged, the image grows with the width asked for and not with the bytes given: one
      // that cannot be printed or stored is refused before it is built. The room comes
      // first, so an image too tall for it answers by its size however large it is.
      const int64_t ht = static_cast<int64_t>(h) * width / w;
      if (room && !Fits(width, ht, *room)) return kReadTooBig;
      if (!Ditherable(width, ht)) return kReadUnsupported;
      result = Dither(source, width, static_cast<long>(ht));
    }
    if (!result) return kReadUnsupported;
    *dib = result.release();
    return kReadOk;
  } catch (const std::bad_alloc&) {
    // Out of memory is an answer of this reader; the owners above gave back what they took.
    return kReadUnsupported;
  } catch (const std::length_error&) {
    return kReadUnsupported;  // a table longer than a vector can hold
  }
}

int CDibImage::ReadDIBFile(BYTE** dib, const char* fileName, long width,
                           const DibRoom* room) const {
  ScopedFile file(CreateFileA(fileName ? fileName : "", GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return kReadNoFile;
  BYTE header[kFileHeaderSize];
  DWORD got = 0;
  if (!ReadFile(file.get(), header, sizeof header, &got, nullptr) || got < sizeof header ||
      !StartsWithBM(header))
    return kReadNotBmp;
  const DWORD bfSize = FileSizeField(header);
  DWORD sizeHigh = 0;
  const DWORD fileSize = GetFileSize(file.get(), &sizeHigh);
  // A header that claims more than the file holds is a short file: nothing is allocated
  // for the bytes that are not there.
  if (bfSize < kFileHeaderSize || (sizeHigh == 0 && bfSize > fileSize)) return kReadNotBmp;
  const DWORD length = bfSize - kFileHeaderSize;
  const Buffer source(new (std::nothrow) BYTE[length ? length : 1]);
  if (!source) return kReadUnsupported;
  if (!ReadFile(file.get(), source.get(), length, &got, nullptr) || got < length)
    return kReadNotBmp;
  file.reset();
  return Convert(source.get(), length, width, room, dib);
}

int CDibImage::ReadDIBMemory(BYTE** dib, const BYTE* bytes, long length, long width,
                             const DibRoom* room) const {
  if (!bytes || length <= 0) return kReadNoFile;
  if (length < static_cast<long>(kFileHeaderSize) || !StartsWithBM(bytes)) return kReadNotBmp;
  const DWORD bfSize = FileSizeField(bytes);
  // Never read past the bytes given, whatever the header claims.
  if (bfSize < kFileHeaderSize || bfSize > static_cast<DWORD>(length)) return kReadNotBmp;
  const DWORD count = bfSize - kFileHeaderSize;
  const Buffer source(new (std::nothrow) BYTE[count ? count : 1]);
  if (!source) return kReadUnsupported;
  std::memcpy(source.get(), bytes + kFileHeaderSize, count);
  return Convert(source.get(), count, width, room, dib);
}
