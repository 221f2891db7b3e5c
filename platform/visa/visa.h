// The VISA operations the tools rely on, with the standard's names, types and values.
// Our own implementation: real serial and TCP backends, GPIB through aliases or a vendor
// library named in $XDG_CONFIG_HOME/Orvalen/visa.ini (see README.md).
// Sessions may be opened, used and closed from any thread; calls on one session run one at a
// time, and a session closed while another thread is in a call on it ends after that call.
#pragma once

#include <cstdarg>
#include <cstdint>

using ViInt32 = std::int32_t;
using ViUInt32 = std::uint32_t;
using ViInt16 = std::int16_t;
using ViUInt16 = std::uint16_t;
using ViByte = unsigned char;
using ViChar = char;
using ViBoolean = ViUInt16;
using ViStatus = ViInt32;
using ViObject = ViUInt32;
using ViSession = ViObject;
using ViPSession = ViSession*;
using ViAttr = ViUInt32;
using ViAttrState = std::uint64_t;
using ViAccessMode = ViUInt32;
using ViString = ViChar*;
using ViConstString = const ViChar*;
using ViRsrc = ViString;
using ViConstRsrc = const ViChar*;
using ViBuf = ViByte*;
using ViConstBuf = const ViByte*;
using ViPUInt32 = ViUInt32*;

constexpr ViSession VI_NULL = 0;
constexpr ViBoolean VI_TRUE = 1;
constexpr ViBoolean VI_FALSE = 0;

// Completion and error codes.
constexpr ViStatus VI_SUCCESS = 0;
constexpr ViStatus VI_SUCCESS_TERM_CHAR = 0x3FFF0005;
constexpr ViStatus VI_SUCCESS_MAX_CNT = 0x3FFF0006;
constexpr ViStatus VI_WARN_NULL_OBJECT = 0x3FFF0082;
constexpr ViStatus VI_WARN_NSUP_ATTR_STATE = 0x3FFF0084;
constexpr ViStatus VI_WARN_UNKNOWN_STATUS = 0x3FFF0085;
constexpr ViStatus VI_ERROR_SYSTEM_ERROR = static_cast<ViStatus>(0xBFFF0000u);
constexpr ViStatus VI_ERROR_INV_OBJECT = static_cast<ViStatus>(0xBFFF000Eu);
constexpr ViStatus VI_ERROR_RSRC_NFOUND = static_cast<ViStatus>(0xBFFF0011u);
constexpr ViStatus VI_ERROR_INV_RSRC_NAME = static_cast<ViStatus>(0xBFFF0012u);
constexpr ViStatus VI_ERROR_INV_ACC_MODE = static_cast<ViStatus>(0xBFFF0013u);
constexpr ViStatus VI_ERROR_TMO = static_cast<ViStatus>(0xBFFF0015u);
constexpr ViStatus VI_ERROR_NSUP_ATTR = static_cast<ViStatus>(0xBFFF001Du);
constexpr ViStatus VI_ERROR_NSUP_ATTR_STATE = static_cast<ViStatus>(0xBFFF001Eu);
constexpr ViStatus VI_ERROR_ALLOC = static_cast<ViStatus>(0xBFFF003Cu);
constexpr ViStatus VI_ERROR_INV_MASK = static_cast<ViStatus>(0xBFFF003Du);
constexpr ViStatus VI_ERROR_IO = static_cast<ViStatus>(0xBFFF003Eu);
constexpr ViStatus VI_ERROR_INV_FMT = static_cast<ViStatus>(0xBFFF003Fu);
constexpr ViStatus VI_ERROR_NSUP_OPER = static_cast<ViStatus>(0xBFFF0067u);
constexpr ViStatus VI_ERROR_USER_BUF = static_cast<ViStatus>(0xBFFF0071u);
constexpr ViStatus VI_ERROR_LIBRARY_NFOUND = static_cast<ViStatus>(0xBFFF009Eu);
constexpr ViStatus VI_ERROR_CONN_LOST = static_cast<ViStatus>(0xBFFF00A6u);

// Attributes.
constexpr ViAttr VI_ATTR_SEND_END_EN = 0x3FFF0016;
constexpr ViAttr VI_ATTR_TMO_VALUE = 0x3FFF001A;
constexpr ViAttr VI_ATTR_ASRL_BAUD = 0x3FFF0021;
constexpr ViAttr VI_ATTR_ASRL_DATA_BITS = 0x3FFF0022;
constexpr ViAttr VI_ATTR_ASRL_PARITY = 0x3FFF0023;
constexpr ViAttr VI_ATTR_ASRL_STOP_BITS = 0x3FFF0024;
constexpr ViAttr VI_ATTR_ASRL_FLOW_CNTRL = 0x3FFF0025;
constexpr ViAttr VI_ATTR_ASRL_END_IN = 0x3FFF00B3;
constexpr ViAttr VI_ATTR_ASRL_END_OUT = 0x3FFF00B4;

// Attribute values.
constexpr ViUInt32 VI_TMO_IMMEDIATE = 0;
constexpr ViUInt32 VI_TMO_INFINITE = 0xFFFFFFFFu;
constexpr ViUInt16 VI_ASRL_END_NONE = 0;
constexpr ViUInt16 VI_ASRL_END_LAST_BIT = 1;
constexpr ViUInt16 VI_ASRL_END_TERMCHAR = 2;
constexpr ViUInt16 VI_ASRL_END_BREAK = 3;
constexpr ViUInt16 VI_ASRL_STOP_ONE = 10;
constexpr ViUInt16 VI_ASRL_STOP_ONE5 = 15;
constexpr ViUInt16 VI_ASRL_STOP_TWO = 20;
constexpr ViUInt16 VI_ASRL_PAR_NONE = 0;
constexpr ViUInt16 VI_ASRL_PAR_ODD = 1;
constexpr ViUInt16 VI_ASRL_PAR_EVEN = 2;
constexpr ViUInt16 VI_ASRL_PAR_MARK = 3;
constexpr ViUInt16 VI_ASRL_PAR_SPACE = 4;
constexpr ViUInt16 VI_ASRL_FLOW_NONE = 0;
constexpr ViUInt16 VI_ASRL_FLOW_XON_XOFF = 1;
constexpr ViUInt16 VI_ASRL_FLOW_RTS_CTS = 2;

// viFlush masks.
constexpr ViUInt16 VI_READ_BUF = 0x01;
constexpr ViUInt16 VI_WRITE_BUF = 0x02;
constexpr ViUInt16 VI_READ_BUF_DISCARD = 0x04;
constexpr ViUInt16 VI_WRITE_BUF_DISCARD = 0x08;
constexpr ViUInt16 VI_IO_IN_BUF = 0x10;
constexpr ViUInt16 VI_IO_OUT_BUF = 0x20;
constexpr ViUInt16 VI_IO_IN_BUF_DISCARD = 0x40;
constexpr ViUInt16 VI_IO_OUT_BUF_DISCARD = 0x80;

// viStatusDesc writes at most this many bytes, the terminating zero included.
constexpr int VI_STATUS_DESC_LEN = 256;

extern "C" {

ViStatus viOpenDefaultRM(ViPSession vi);
// Names: "ASRL<n>[::INSTR]" (/dev/ttyS<n-1>), "ASRL/dev/<device>[::INSTR]",
// "TCPIP[<board>]::<host>::<port>::SOCKET" (connected within `timeout` ms), and
// "GPIB[<board>]::<address>[::INSTR]" through an alias. visa.ini is read at every open: an
// [Aliases] entry whose name means the same resource (letter case, board 0 and "::INSTR" do
// not matter) replaces the name; with [Library] Path set, the (replaced) name is opened by
// that vendor library, which then gets every call on the session. Access mode 0 only.
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
// Closing a resource manager closes the sessions opened through it.
ViStatus viClose(ViObject vi);
// VI_ATTR_TMO_VALUE (default 2000 ms) applies to each later read and write in full; finite
// values above 0x7FFFFFFF ms are limited to that with VI_WARN_NSUP_ATTR_STATE. Serial sessions
// take the VI_ATTR_ASRL_ attributes (a value the device does not take gives
// VI_ERROR_NSUP_ATTR_STATE and leaves the line as it was); TCP sessions answer them
// VI_ERROR_NSUP_ATTR. VI_ATTR_SEND_END_EN is taken by both (bytes go out as given).
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
// The input masks discard the bytes received and not yet read; the output discard masks drop
// what a serial device has not sent yet (TCP cannot take data back; writes are never held).
ViStatus viFlush(ViSession vi, ViUInt16 mask);
// For a failure with details (which device or host, what to configure) the description says
// them: on the session for its I/O failures; on VI_NULL or a resource manager for the last
// failed viOpen of the calling thread.
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]);

// Formatted I/O. Write formats take the C library's printf conversions (not %n, not numbered
// arguments: VI_ERROR_INV_FMT before anything is sent); the text goes out as formatted, of any
// length (no terminating zero). Read formats: "%#t" takes a ViPUInt32 holding the
// buffer's size in bytes (terminating zero included) and a ViChar buffer; it reads one reply
// up to and including its line feed, stores at most size - 1 characters and a zero, discards
// the rest of that reply, and returns the number of characters stored through the size (a
// size of 0 stores nothing, not even the zero). Other read formats, such as "%t" without a
// size, give VI_ERROR_INV_FMT: they could not be kept inside the buffer.
ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...);
ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, va_list params);
ViStatus viScanf(ViSession vi, ViConstString readFmt, ...);
ViStatus viVScanf(ViSession vi, ViConstString readFmt, va_list params);
ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...);
ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, va_list params);

// Raw I/O. viRead returns once cnt bytes have arrived: VI_SUCCESS when the last of them is the
// line feed that ends an instrument message, VI_SUCCESS_MAX_CNT otherwise; VI_ERROR_TMO after
// VI_ATTR_TMO_VALUE ms with *retCnt counting the bytes that did arrive.
ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viRead(ViSession vi, ViBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);

}  // extern "C"
