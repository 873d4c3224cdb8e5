// The numbers of Telnet Com Port Control (RFC 2217), the subnegotiations of COM-PORT-OPTION
// (telnet::kComPortOption): one table for every end that speaks it, the switch's client, the
// virtual modem's server and the tests' server and clients. The codecs' own tests spell the
// wire bytes as bare numbers, so a wrong number here fails them rather than hiding behind two
// ends that agree with each other.
#pragma once

#include <cstdint>

namespace tw::rfc2217 {

// Commands, client to server: the first byte of the subnegotiation's body.
inline constexpr std::uint8_t kSignature = 0, kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3,
                              kSetStopSize = 4, kSetControl = 5, kNotifyLineState = 6,
                              kNotifyModemState = 7, kFlowControlSuspend = 8,
                              kFlowControlResume = 9, kSetLineStateMask = 10,
                              kSetModemStateMask = 11, kPurgeData = 12;

// The server says the same commands, and answers the client's, with the number plus 100.
inline constexpr std::uint8_t kServerOffset = 100;
constexpr std::uint8_t ServerCode(std::uint8_t command) {
  return static_cast<std::uint8_t>(command + kServerOffset);
}

// A value of 0 for SET-BAUDRATE, SET-DATASIZE, SET-PARITY and SET-STOPSIZE asks for the
// setting in force instead of setting one.
inline constexpr std::uint8_t kAskSetting = 0;
inline constexpr std::uint8_t kDataSizeLeast = 5, kDataSizeMost = 8;
inline constexpr std::uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4,
                              kParitySpace = 5;
inline constexpr std::uint8_t kStopBits1 = 1, kStopBits2 = 2, kStopBits1Half = 3;

// SET-CONTROL values, in groups: a query of the group's state, then its settings. Outbound
// flow control (or both ways): 0..3 and 17, 19; BREAK 4..6; DTR 7..9; RTS 10..12; inbound
// flow control 13..16 and 18.
inline constexpr std::uint8_t kFlowQuery = 0, kFlowNone = 1, kFlowXonXoff = 2, kFlowHardware = 3,
                              kFlowDcd = 17, kFlowDsr = 19;
inline constexpr std::uint8_t kBreakQuery = 4, kBreakOn = 5, kBreakOff = 6;
inline constexpr std::uint8_t kDtrQuery = 7, kDtrOn = 8, kDtrOff = 9;
inline constexpr std::uint8_t kRtsQuery = 10, kRtsOn = 11, kRtsOff = 12;
inline constexpr std::uint8_t kInboundFlowQuery = 13, kInboundFlowNone = 14,
                              kInboundFlowXonXoff = 15, kInboundFlowHardware = 16,
                              kInboundFlowDtr = 18;

// PURGE-DATA values: which of the server's buffers to empty.
inline constexpr std::uint8_t kPurgeReceive = 1, kPurgeTransmit = 2, kPurgeBoth = 3;

// NOTIFY-MODEMSTATE bits, and SET-MODEMSTATE-MASK's.
inline constexpr std::uint8_t kModemDcd = 0x80, kModemRi = 0x40, kModemDsr = 0x20,
                              kModemCts = 0x10, kModemDeltaDcd = 0x08, kModemRiTrailingEdge = 0x04,
                              kModemDeltaDsr = 0x02, kModemDeltaCts = 0x01;

// NOTIFY-LINESTATE bits, and SET-LINESTATE-MASK's.
inline constexpr std::uint8_t kLineTimeout = 0x80, kLineShiftRegisterEmpty = 0x40,
                              kLineHoldingRegisterEmpty = 0x20, kLineBreak = 0x10,
                              kLineFramingError = 0x08, kLineParityError = 0x04,
                              kLineOverrun = 0x02, kLineDataReady = 0x01;

}  // namespace tw::rfc2217
