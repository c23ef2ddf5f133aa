// PrintBitmap, PrintMemoryBitmap and SetBitmap through prennik.dll as the core calls them,
// against the simulated printer; a stored bitmap printed from PrintNormal's ESC|nB.
#include "DeviceFixture.h"

#include <algorithm>
#include <functional>

#include "BitmapTestSupport.h"
#include "builder_support.h"

namespace devicetest {
namespace {

using bitmaptest::MakeBmp;
using bitmaptest::MonoBmp;
using bitmaptest::TempFile;
using bitmaptest::WriteBytes;

// A list pointer the sub-module must leave alone.
PrnTokenList* const kUntouched = reinterpret_cast<PrnTokenList*>(0x5A5A5A5A);

// These are the first 20 rendered bytes of the two-row image used below, 59 characters in Hex's
// spaced form (40 digits and 19 spaces), which is why the tests compare substr(0, 59).
const char kPrinted8x2[] = "1B 4A 00 1B 61 00 1D 76 30 00 01 00 02 00 AA FF 1B 24 00 00";

// True when part appears as one contiguous run inside bytes.
bool Contains(const Bytes& bytes, const Bytes& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// A white 24-bit image of width x height with a black first column.
Bytes Picture(long width, long height) {
  // No palette at 24 bits; column 0 is black and the rest white, so every size keeps one dark
  // column.
  return MakeBmp(width, height, 24, {}, [](long x, long) -> DWORD { return x == 0 ? 0 : 0xFFFFFF; });
}

// Each test starts with the device opened, claimed and enabled, the written bytes cleared, a
// 576-dot receipt line, and file_ in this program's private temp folder.
class BitmapMethods : public DeviceCycle {
 protected:
  void SetUp() override {
    DeviceCycle::SetUp();
    // Runs before TempFile below, so file_ lands in the private folder.
    bitmaptest::UsePrivateTempFolder();
    SetSwitches(0x04, 0xC8, 0x04);  // as the settings want them: no switch writes
    ASSERT_EQ(OpenAndClaim(), 0);
    ASSERT_EQ(Enable(), 0);
    // Bytes written while opening are dropped, so Written() holds only what the test itself
    // caused.
    TbxSim_ClearWritten(kPrinter);
    rec_.input.recLineWidth = 576;
    file_ = TempFile("method.bmp");
  }
  void TearDown() override {
    // Removes the test image; if a row has already deleted it, this call just fails.
    DeleteFileA(file_.c_str());
    DeviceCycle::TearDown();
  }
  // A failing ASSERT inside a helper leaves only the helper, so a failed write ends the image
  // setup but not the test.
  void Image(const Bytes& bmp) { ASSERT_TRUE(WriteBytes(file_, bmp)); }

  // Execute with the snapshot's extended code cleared first; *list starts as kUntouched.
  long PrintBitmap(long width, long alignment, PrnTokenList** list) {
    rec_.snapshot.resultCodeExtended = 0;
    *list = kUntouched;
    PrnExecPrintBitmapArgs block{&rec_.input, &rec_.station, PRN_STATION_RECEIPT,
                                 file_.c_str(), width, alignment, list, &rec_.snapshot};
    const long result = core_.Execute(PRN_METHOD_PRINT_BITMAP, &block);
    // Only a list the method really handed out is given to core_ to track; a pointer still equal
    // to kUntouched means none was.
    if (*list != kUntouched) core_.Track(*list);
    return result;
  }
  long PrintMemoryBitmap(const std::string& data, long width, PrnTokenList** list,
                         long alignment = -1) {
    rec_.snapshot.resultCodeExtended = 0;
    *list = kUntouched;
    PrnExecPrintMemoryBitmapArgs block{&rec_.input, &rec_.station, PRN_STATION_RECEIPT,
                                       data.c_str(), 1, width, alignment, list, &rec_.snapshot};
    const long result = core_.Execute(PRN_METHOD_PRINT_MEMORY_BITMAP, &block);
    if (*list != kUntouched) core_.Track(*list);
    return result;
  }
  long SetBitmap(long n, const char* fileName, long width, long alignment) {
    // Set to -1 rather than 0, so results that never set the extended code, such as 106 and 109,
    // leave -1 for the rows to check.
    rec_.snapshot.resultCodeExtended = -1;
    PrnTokenList* list = kUntouched;
    PrnExecSetBitmapArgs block{&rec_.input, &rec_.station, n, PRN_STATION_RECEIPT, fileName,
                               width, alignment, &list, &rec_.snapshot};
    const long result = core_.Execute(PRN_METHOD_SET_BITMAP, &block);
    EXPECT_EQ(kUntouched, list) << "SetBitmap hands no list";
    // The core must also have stored this result in the snapshot.
    EXPECT_EQ(result, rec_.snapshot.resultCode);
    return result;
  }
  // The bytes a list renders into (service 1010), handed back afterwards.
  Bytes Rendered(PrnTokenList* list) {
    PrnRequestDeviceDataArgs render{&rec_.input, &rec_.station, list, 2};
    EXPECT_EQ(core_.Other(PRN_SERVICE_REQUEST_DEVICE_DATA, &render), 0);
    const Bytes bytes = ListBytes(list);
    // The bytes are read before the list is handed back.
    EXPECT_EQ(core_.HandBack(list), 0);
    return bytes;
  }

  std::string file_;
};

// ---- pre phase -----------------------------------------------------------------------------

TEST_F(BitmapMethods, PreChecks) {
  struct {
    const char* name;
    long method;
    long a, b, c, d, e;  // the method's words after the record, in its order
    long result;
  } rows[] = {
      // PrintBitmap: Station, FileName, Width, Alignment
      {"PrintBitmap", PRN_METHOD_PRINT_BITMAP, 2, 0, -11, -1, 0, 0},
      {"PrintBitmap journal", PRN_METHOD_PRINT_BITMAP, 1, 0, -11, -1, 0, 106},
      {"PrintBitmap alignment -4", PRN_METHOD_PRINT_BITMAP, 2, 0, -11, -4, 0, 106},
      {"PrintBitmap at dot 0", PRN_METHOD_PRINT_BITMAP, 2, 0, 100, 0, 0, 0},
      {"PrintBitmap width 0", PRN_METHOD_PRINT_BITMAP, 2, 0, 0, -1, 0, 106},
      {"PrintBitmap width -12", PRN_METHOD_PRINT_BITMAP, 2, 0, -12, -1, 0, 106},
      {"PrintBitmap width past the line", PRN_METHOD_PRINT_BITMAP, 2, 0, 577, -1, 0, 0},
      // PrintMemoryBitmap: Station, Data, Type, Width, Alignment
      {"PrintMemoryBitmap", PRN_METHOD_PRINT_MEMORY_BITMAP, 2, 0, 1, -11, -3, 0},
      {"PrintMemoryBitmap type 2", PRN_METHOD_PRINT_MEMORY_BITMAP, 2, 0, 2, -11, -3, 106},
      {"PrintMemoryBitmap type 3", PRN_METHOD_PRINT_MEMORY_BITMAP, 2, 0, 3, -11, -3, 106},
      {"PrintMemoryBitmap journal", PRN_METHOD_PRINT_MEMORY_BITMAP, 1, 0, 1, -11, -3, 106},
      {"PrintMemoryBitmap width 0", PRN_METHOD_PRINT_MEMORY_BITMAP, 2, 0, 1, 0, -3, 106},
      // SetBitmap: BitmapNumber, Station, FileName, Width, Alignment
      {"SetBitmap 1", PRN_METHOD_SET_BITMAP, 1, 2, 0, -11, -1, 0},
      {"SetBitmap 20", PRN_METHOD_SET_BITMAP, 20, 2, 0, -11, -1, 0},
      {"SetBitmap 0", PRN_METHOD_SET_BITMAP, 0, 2, 0, -11, -1, 106},
      {"SetBitmap 21", PRN_METHOD_SET_BITMAP, 21, 2, 0, -11, -1, 106},
      {"SetBitmap journal", PRN_METHOD_SET_BITMAP, 1, 1, 0, -11, -1, 106},
      {"SetBitmap alignment -4", PRN_METHOD_SET_BITMAP, 1, 2, 0, -11, -4, 106},
      {"SetBitmap width of the line", PRN_METHOD_SET_BITMAP, 1, 2, 0, 576, -1, 0},
      {"SetBitmap a dot wider", PRN_METHOD_SET_BITMAP, 1, 2, 0, 577, -1, 106},
      {"SetBitmap width 0", PRN_METHOD_SET_BITMAP, 1, 2, 0, 0, -1, 106},
      {"SetBitmap width -12", PRN_METHOD_SET_BITMAP, 1, 2, 0, -12, -1, 106},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    long rce = -1;
    // Word 0 is the record pointer, followed by the row's words; slots that are not written stay
    // 0.
    long block[8] = {reinterpret_cast<long>(&rec_.input), row.a, row.b, row.c, row.d, row.e};
    // PrintBitmap has four words after the record and the other methods five, so the extended-code
    // pointer lands in slot 5, over PrintBitmap's unused e, or in slot 6.
    const int words = row.method == PRN_METHOD_PRINT_BITMAP ? 6 : 7;
    block[words - 1] = reinterpret_cast<long>(&rce);
    EXPECT_EQ(row.result, core_.Pre(row.method, block));
    // Every row, whether accepted or refused, must bring the extended code back as 0.
    EXPECT_EQ(0, rce);
  }
}

// ---- PrintBitmap and PrintMemoryBitmap -----------------------------------------------------

TEST_F(BitmapMethods, FileAndMemoryPrintTheSameRaster) {
  // The same bytes go to the file and, as nibble text, to the memory method, so both calls must
  // render the same raster.
  const Bytes bmp = MonoBmp({"#.#.#.#.", "########"});
  Image(bmp);
  PrnTokenList* list = nullptr;
  ASSERT_EQ(0, PrintBitmap(-11, -1, &list));
  EXPECT_EQ(kPrinted8x2, Hex(Rendered(list)).substr(0, 59));

  // BinaryConversion 1 reads the text in the form Nibbles writes.
  rec_.input.binaryConversion = 1;
  ASSERT_EQ(0, PrintMemoryBitmap(bitmaptest::Nibbles(bmp), -11, &list));
  EXPECT_EQ(kPrinted8x2, Hex(Rendered(list)).substr(0, 59));
}

TEST_F(BitmapMethods, LetterQualityGoesFirst) {
  Image(MonoBmp({"#.#.#.#.", "########"}));
  // settingsChanged makes printImage add a mode token before the raster; the whole render is
  // compared, so the three mode bytes come first and nothing else is added.
  rec_.station.settingsChanged = 1;
  rec_.input.recLetterQuality = 1;
  PrnTokenList* list = nullptr;
  ASSERT_EQ(0, PrintBitmap(-11, -1, &list));
  EXPECT_EQ(std::string("1D 73 01 ") + kPrinted8x2 + " ", Hex(Rendered(list)));
}

// Rows: 4095 rows fit outside page mode and 4096 do not; a requested width over the 576-dot line
// is refused before reading (106), while an image wider as it is fails as too big (114/206); 64 x
// 455 enlarged 9 times (576 / 64) makes 4095 rows and 456 makes 4104; start dot 561 with 16 dots
// ends at 577, past the line, while 560 ends at 576.
TEST_F(BitmapMethods, PrintFailures) {
  struct {
    const char* name;
    Bytes bmp;  // empty: no file
    long width, alignment;
    long result, extended;
  } rows[] = {
      {"no file", {}, -11, -1, 109, 0},
      {"not a BMP", buildertest::Hex("47 49 46 38 39 61 01 00 01 00 00 00 00 00 00"), -11, -1, 114, 207},
      {"16 bits", MakeBmp(2, 1, 16, {}, [](long, long) { return 0u; }), -11, -1, 106, 0},
      {"4096 rows", Picture(8, 4096), -11, -1, 114, 206},
      {"4095 rows", Picture(8, 4095), -11, -1, 0, 0},
      {"width past the line", Picture(8, 8), 577, -1, 106, 0},
      {"image wider than the line", Picture(577, 8), -11, -1, 114, 206},
      // Enlarged 576 times: 931968 rows, refused before they are built; 1 x 1619 and
      // 1 x 4095 at 353 dots would be more than the ditherer builds, but are too tall first.
      {"1 x 1618 enlarged to the line", Picture(1, 1618), 576, -1, 114, 206},
      {"1 x 1619 enlarged to the line", Picture(1, 1619), 576, -1, 114, 206},
      {"1 x 4095 enlarged to 352 dots", Picture(1, 4095), 352, -1, 114, 206},
      {"1 x 4095 enlarged to 353 dots", Picture(1, 4095), 353, -1, 114, 206},
      {"64 x 455 enlarged to 4095 rows", Picture(64, 455), 576, -1, 0, 0},
      {"64 x 456 enlarged to 4104 rows", Picture(64, 456), 576, -1, 114, 206},
      {"dot position pushes it off", Picture(16, 8), -11, 561, 106, 0},
      {"dot position up to the edge", Picture(16, 8), -11, 560, 0, 0},
      // position + width would wrap past the 32-bit limit
      {"dot position near the 32-bit limit", Picture(16, 8), -11, 0x7FFFFFF8, 106, 0},
  };
  // Nibble text for the memory calls; an empty bmp gives empty text, which is refused as no data
  // (109), like the missing file.
  rec_.input.binaryConversion = 1;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts without a file, so a no-file row is not fed the previous row's image.
    DeleteFileA(file_.c_str());
    if (!row.bmp.empty()) Image(row.bmp);
    const std::string nibbles = bitmaptest::Nibbles(row.bmp);
    // Every row runs through the file method and through the memory method with the same bytes and
    // expectations.
    for (const bool memory : {false, true}) {
      SCOPED_TRACE(memory ? "PrintMemoryBitmap" : "PrintBitmap");
      PrnTokenList* list = nullptr;
      EXPECT_EQ(row.result, memory ? PrintMemoryBitmap(nibbles, row.width, &list, row.alignment)
                                   : PrintBitmap(row.width, row.alignment, &list));
      EXPECT_EQ(row.extended, rec_.snapshot.resultCodeExtended);
      EXPECT_EQ(row.result, rec_.snapshot.resultCode);
      // A refused call must leave the list pointer as the helper set it; a list that was handed
      // out goes back to the core.
      if (row.result != 0) {
        EXPECT_EQ(kUntouched, list);
      } else if (list != kUntouched) {
        EXPECT_EQ(0, core_.HandBack(list));
      }
    }
  }
}

// In page mode the room is the print area less the print position: 576 - 100 = 476 dots across and
// 800 - 50 = 750 down; directions 1 and 3 take their width from across, 2 and 4 from down.
TEST_F(BitmapMethods, PageModeRoom) {
  // Area 576 x 800 from (0,0), print position (100, 50).
  rec_.station.pageMode = 1;
  // The third and fourth fields, 576 and 800, are the area's width and height.
  rec_.input.pageModePrintArea = "0,0,576,800";
  rec_.input.pageModeHorizontalPosition = 100;
  rec_.input.pageModeVerticalPosition = 50;
  // One row 8 dots wide, enlarged to each requested width.
  Image(Picture(8, 1));
  // Width above the room: 106. Within it, the raster's width rounded up to whole bytes must
  // fit the room too (else 114/206).
  struct {
    // Whole bytes: 472 dots are 59 bytes and fit 476, but 476 rounds up to 60 bytes (480 dots),
    // and 750 rounds up to 94 bytes (752 dots), past 750.
    long direction, width, result;
  } rows[] = {
      {1, 472, 0}, {1, 476, 114}, {1, 477, 106},  // across: 576 - 100
      {2, 744, 0}, {2, 750, 114}, {2, 751, 106},  // down: 800 - 50
      {3, 476, 114}, {3, 477, 106}, {4, 750, 114}, {4, 751, 106},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.direction << " " << row.width);
    rec_.input.pageModePrintDirection = row.direction;
    PrnTokenList* list = nullptr;
    EXPECT_EQ(row.result, PrintBitmap(row.width, -1, &list));
    // Lists from accepted rows go back to the core; refused rows leave kUntouched.
    if (list != kUntouched) {
      EXPECT_EQ(0, core_.HandBack(list));
    }
  }
  // Rows: direction 1 leaves 750 of them.
  rec_.input.pageModePrintDirection = 1;
  // At its own size the height is checked: direction 1 leaves 750 rows, so 750 rows print and 751
  // are too big.
  PrnTokenList* list = nullptr;
  Image(Picture(8, 750));
  ASSERT_EQ(0, PrintBitmap(-11, -1, &list));
  EXPECT_EQ(0, core_.HandBack(list));
  Image(Picture(8, 751));
  EXPECT_EQ(114, PrintBitmap(-11, -1, &list));
  EXPECT_EQ(206, rec_.snapshot.resultCodeExtended);
}

// Bad data: 9 nibbles cannot make whole bytes (106), empty data counts as no data (109), and data
// cut short before the 14-byte file header or before the size in bfSize is not a BMP (114/207).
TEST_F(BitmapMethods, MemoryBitmapData) {
  const Bytes bmp = MonoBmp({"#.#.#.#.", "########"});
  const std::string nibbles = bitmaptest::Nibbles(bmp);
  struct {
    const char* name;
    long conversion;
    std::string data;
    long result, extended;
  } rows[] = {
      {"odd nibble count", 1, nibbles.substr(0, 9), 106, 0},
      {"no data", 1, "", 109, 0},
      {"shorter than a file header", 1, nibbles.substr(0, 20), 114, 207},
      {"shorter than bfSize", 1, nibbles.substr(0, nibbles.size() - 2), 114, 207},
      {"text up to its NUL", 0, "BM\x10", 114, 207},
      {"decimal digits", 2, "066077", 114, 207},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    rec_.input.binaryConversion = row.conversion;
    PrnTokenList* list = nullptr;
    EXPECT_EQ(row.result, PrintMemoryBitmap(row.data, -11, &list));
    EXPECT_EQ(row.extended, rec_.snapshot.resultCodeExtended);
    // No row succeeds, so no list is ever handed out.
    EXPECT_EQ(kUntouched, list);
  }
}

// 500,000,000 x 1 dots in 62.5 MB: read, but its conversion cannot get the memory it needs.
// Each method answers so, and gives back all that the attempt took.
TEST_F(BitmapMethods, AnImageTooWideToConvertIsOutOfMemoryAndLeavesNothing) {
  // The nibble text, about 125,000,000 characters, stays alive through every round, so it is
  // included in both measurements.
  std::string nibbles;
  {
    // One 1-bit row of 500,000,000 dots takes 62,500,000 pixel bytes plus 62 header bytes; the
    // enclosing block frees this copy before anything is measured.
    const Bytes bmp = bitmaptest::BlankMonoBmp(500000000, 1);
    Image(bmp);
    nibbles = bitmaptest::Nibbles(bmp);
  }
  rec_.input.binaryConversion = 1;
  const struct {
    const char* name;
    std::function<long()> call;
    long extended;  // SetBitmap: its helper's -1, left alone
  } methods[] = {
      {"PrintBitmap", [&] {
         PrnTokenList* list = nullptr;
         const long result = PrintBitmap(-11, -1, &list);
         EXPECT_EQ(kUntouched, list);
         return result;
       }, 0},
      {"PrintMemoryBitmap", [&] {
         PrnTokenList* list = nullptr;
         const long result = PrintMemoryBitmap(nibbles, -11, &list);
         EXPECT_EQ(kUntouched, list);
         return result;
       }, 0},
      {"SetBitmap", [&] { return SetBitmap(2, file_.c_str(), -11, -1); }, -1},
  };
  // Each method must answer 106 and leave the extended code as its helper set it.
  const auto callAll = [&] {
    for (const auto& method : methods) {
      SCOPED_TRACE(method.name);
      EXPECT_EQ(OPOS_E_ILLEGAL, method.call());
      EXPECT_EQ(method.extended, rec_.snapshot.resultCodeExtended);
    }
  };
  callAll();  // whatever a first call sets up for good is in place
  const size_t before = bitmaptest::CommittedPrivateBytes();
  // In three more rounds, a leak of one image per call would add at least 62.5 MB each time, far
  // beyond the 1 MiB allowed.
  for (int round = 0; round < 3; ++round) callAll();
  const size_t after = bitmaptest::CommittedPrivateBytes();
  // Measured equal here; one leaked copy of the image would be 62.5 MB.
  EXPECT_LT(after, before + (1u << 20)) << "before " << before << ", after " << after;
  // Nothing reached the printer.
  EXPECT_TRUE(Written().empty()) << Hex(Written());
}

// ---- SetBitmap -----------------------------------------------------------------------------

TEST_F(BitmapMethods, StoredBitmapsPrintFromPrintNormal) {
  // 200 dots across make 25 bytes a row.
  Image(Picture(200, 8));
  // Stored as bitmap 2 and centred (-2).
  ASSERT_EQ(0, SetBitmap(2, file_.c_str(), -11, -2));
  EXPECT_EQ(0, rec_.snapshot.resultCodeExtended);
  // NV query, then GS 8 L of 25 x 8 bytes with key 21 20.
  const Bytes written = Written();
  EXPECT_TRUE(Contains(written, buildertest::Hex("1D 28 4C 02 00 30 03 1D 38 4C D3 00 00 00 30 43 "
                                                 "30 21 20 01 C8 00 08 00 31 80")))
      << Hex(written);
  // Bitmap 1 is built as a download image rather than for NV memory, since the kind is chosen by
  // its number.
  Image(MonoBmp({"########"}));
  ASSERT_EQ(0, SetBitmap(1, file_.c_str(), -11, -1));
  EXPECT_TRUE(Contains(Written(), buildertest::Hex("1B 4A 00 12 49 01 1D 2A 01 01 FF")));

  // ESC|2B and ESC|1B print the stored bitmaps; ESC|20B names a number that was never stored.
  const Bytes printed = BuildOutput(PRN_METHOD_PRINT_NORMAL, "\x1b|2B\x1b|1B\x1b|20B", -1);
  EXPECT_TRUE(Contains(printed, buildertest::Hex("1B 4A 00 1B 24 BC 00 1D 28 4C 06 00 30 45 21 20 "
                                                 "01 01 1B 4A 00 1D 2F 00")))
      << Hex(printed);
  EXPECT_FALSE(Contains(printed, buildertest::Hex("30 45 33 20"))) << "20 is not stored";
}

// Each row sets the simulated printer's free NV memory, free user memory and user memory after
// defragmenting, then stores an image: 64 x 256 enlarged 9 times is 2304 rows, the most allowed,
// and 64 x 257 is 2313; 584 dots as they are pass the 576-dot line, and so does start dot 520 + 64
// = 584; 106 and 109 leave the extended code at -1.
TEST_F(BitmapMethods, SetBitmapResults) {
  struct {
    const char* name;
    Bytes bmp;  // empty: no file
    long n, width, alignment;
    DWORD nvFree, userFree, userDefrag;
    long result, extended;
  } rows[] = {
      {"stored", Picture(64, 8), 3, -11, -1, 100000, 1000, 1000, 0, 0},
      {"memory too small even after defragmenting", Picture(64, 8), 3, -11, -1, 10, 1000, 1000,
       114, 1009},
      {"defragmenting makes room", Picture(64, 8), 3, -11, -1, 10, 1000, 2000, 0, 0},
      {"wider than the line", Picture(584, 8), 2, -11, -1, 100000, 1000, 1000, 114, 206},
      {"scaled to the line", Picture(584, 8), 2, 576, -1, 100000, 1000, 1000, 0, 0},
      // Enlarged 9 times: 2304 rows are the most NV graphics hold.
      {"enlarged to 2304 rows", Picture(64, 256), 2, 576, -1, 200000, 1000, 1000, 0, 0},
      {"enlarged to 2313 rows", Picture(64, 257), 2, 576, -1, 200000, 1000, 1000, 114, 206},
      {"1 x 1618 enlarged to the line", Picture(1, 1618), 2, 576, -1, 200000, 1000, 1000, 114,
       206},
      {"1 x 1619 enlarged to the line", Picture(1, 1619), 2, 576, -1, 200000, 1000, 1000, 114,
       206},
      {"1 x 1619 downloaded at the line", Picture(1, 1619), 1, 576, -1, 200000, 1000, 1000, 114,
       206},
      {"1 x 4095 enlarged to 352 dots", Picture(1, 4095), 2, 352, -1, 200000, 1000, 1000, 114,
       206},
      {"1 x 4095 enlarged to 353 dots", Picture(1, 4095), 2, 353, -1, 200000, 1000, 1000, 114,
       206},
      {"taller than a downloaded image", Picture(8, 2041), 1, -11, -1, 100000, 1000, 1000, 114,
       206},
      {"dot position off the line", Picture(64, 8), 3, -11, 520, 100000, 1000, 1000, 106, -1},
      {"dot position near the 32-bit limit", Picture(64, 8), 3, -11, 0x7FFFFFFF, 100000, 1000,
       1000, 106, -1},
      {"no file", {}, 3, -11, -1, 100000, 1000, 1000, 109, -1},
      {"not a BMP", buildertest::Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E"), 3, -11, -1,
       100000, 1000, 1000, 114, 207},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so a no-file row finds no file.
    DeleteFileA(file_.c_str());
    if (!row.bmp.empty()) Image(row.bmp);
    // Set before the call, so the row's memory figures are what SetBitmap sees.
    TbxSim_SetMemory(kPrinter, row.nvFree, row.userFree, row.userDefrag);
    EXPECT_EQ(row.result, SetBitmap(row.n, file_.c_str(), row.width, row.alignment));
    EXPECT_EQ(row.extended, rec_.snapshot.resultCodeExtended);
  }
}

// An empty name clears the stored number without reading any file, which deleting the file
// beforehand shows.
TEST_F(BitmapMethods, EmptyFileNameClearsTheNumber) {
  Image(Picture(200, 8));
  ASSERT_EQ(0, SetBitmap(2, file_.c_str(), -11, -2));
  TbxSim_ClearWritten(kPrinter);
  DeleteFileA(file_.c_str());  // no file is read
  EXPECT_EQ(0, SetBitmap(2, "", -11, -1));
  EXPECT_EQ(0, rec_.snapshot.resultCodeExtended);
  // The clearing command is the only thing written.
  EXPECT_EQ("1D 28 4C 04 00 30 42 21 20 ", Hex(Written()));
  const Bytes printed = BuildOutput(PRN_METHOD_PRINT_NORMAL, "\x1b|2B", -1);
  // The output no longer holds the bytes that printed bitmap 2 in
  // StoredBitmapsPrintFromPrintNormal.
  EXPECT_FALSE(Contains(printed, buildertest::Hex("30 45 21 20"))) << Hex(printed);
}

TEST_F(BitmapMethods, OfflinePrinterAnswers107) {
  Image(Picture(64, 8));
  // The simulated printer's next DirectIOEx fails once as offline, and SetBitmap must answer 107,
  // OPOS_E_NOHARDWARE.
  TbxSim_FailNext(kPrinter, "DirectIOEx", TBXQD_ERR_OFFLINE, 1);
  EXPECT_EQ(OPOS_E_NOHARDWARE, SetBitmap(3, file_.c_str(), -11, -1));
}

TEST_F(BitmapMethods, LongHeaderFilesAreConvertedAndTheCopyRemoved) {
  // An image with a 108-byte header goes through the reader's temporary BMP copy: the left 8
  // columns are opaque black and the right 8 opaque white.
  Image(bitmaptest::MakeV4Bmp(16, 8, [](long x, long) -> DWORD {
    return x < 8 ? 0xFF000000u : 0xFFFFFFFFu;
  }));
  ASSERT_EQ(0, SetBitmap(5, file_.c_str(), -11, -1));
  EXPECT_TRUE(Contains(Written(), buildertest::Hex("01 10 00 08 00 31 FF 00 FF 00")));
  PrnTokenList* list = nullptr;
  ASSERT_EQ(0, PrintBitmap(-11, -1, &list));
  ASSERT_NE(kUntouched, list);
  EXPECT_EQ(0, core_.HandBack(list));
  // Neither method may leave a _kvr*.bmp copy in the private temp folder.
  EXPECT_TRUE(bitmaptest::TempBitmaps().empty());
}

}  // namespace
}  // namespace devicetest
