// The PC keyboard as the console reads it: an ordinary key is its character (CP437); an
// extended key (Alt-letter, F-key, cursor key) is a zero followed by its scan code, read
// with two calls of ReadKey, as on DOS.
#pragma once

#include <cstdint>

namespace tw {

// Scan codes the system uses.
enum ScanCode : std::uint8_t {
  kScanAltQ = 0x10, kScanAltW = 0x11, kScanAltE = 0x12, kScanAltR = 0x13, kScanAltT = 0x14,
  kScanAltY = 0x15, kScanAltU = 0x16, kScanAltI = 0x17, kScanAltO = 0x18, kScanAltP = 0x19,
  kScanAltA = 0x1E, kScanAltS = 0x1F, kScanAltD = 0x20, kScanAltF = 0x21, kScanAltG = 0x22,
  kScanAltH = 0x23, kScanAltJ = 0x24, kScanAltK = 0x25, kScanAltL = 0x26, kScanAltZ = 0x2C,
  kScanAltX = 0x2D, kScanAltC = 0x2E, kScanAltV = 0x2F, kScanAltB = 0x30, kScanAltN = 0x31,
  kScanAltM = 0x32,
  kScanF1 = 0x3B, kScanF2 = 0x3C, kScanF3 = 0x3D, kScanF4 = 0x3E, kScanF5 = 0x3F,
  kScanF6 = 0x40, kScanF7 = 0x41, kScanF8 = 0x42, kScanF9 = 0x43, kScanF10 = 0x44,
  kScanF11 = 0x85, kScanF12 = 0x86,
  kScanHome = 0x47, kScanUp = 0x48, kScanPgUp = 0x49, kScanLeft = 0x4B, kScanPad5 = 0x4C,
  kScanRight = 0x4D, kScanEnd = 0x4F, kScanDown = 0x50, kScanPgDn = 0x51, kScanIns = 0x52,
  kScanDel = 0x53,
  kScanAlt1 = 0x78, kScanAlt0 = 0x81,  // Alt-1..Alt-9 run on from Alt-1; Alt-0 follows them
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyPressed() = 0;     // a key (or the scan code of an extended key) is waiting
  virtual std::uint8_t ReadKey() = 0;  // waits for a key
};

}  // namespace tw
