/*
 * Turns argv into SimulatorOptions, stopping at the first bad argument and returning its error
 * text. Every argument except --help/-h and --pty takes the next argv entry as its value, even an
 * argument that turns out to be unknown. Repeated scalar options keep their last value, while
 * --answer and the record fault options add to their lists in the order given. The check that
 * exactly one transport was chosen runs only after all arguments are read, and it is skipped when
 * help was asked for.
 */
#include "Options.h"

#include "SameText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Accepts only an unsigned decimal count: null, empty, or text that starts with a sign is refused
// before strtol sees it.
bool ParseCount(const char* text, long& value)
{
    if (text == nullptr || *text == '\0' || *text == '-' || *text == '+')
        return false;
    // Cleared first so that a stale ERANGE left by an earlier call is not taken for an overflow of
    // this number, such as "99999999999999999999".
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    // Requires strtol to have consumed the whole text, so "12x" or "12 " fails.
    return errno == 0 && *end == '\0';
}

// Splits K:CODE at the first colon, so "3:4" gives record 3 with code 4, while "3" or ":4" fails.
std::string ParseRecordCode(const char* text, RecordFault& fault)
{
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr)
        return "--record-code wants K:CODE";
    long code = 0;
    // The record part is copied into its own string so that ParseCount sees it NUL-terminated. The
    // code needs no lower bound because ParseCount already refuses a sign.
    if (!ParseCount(std::string(text, colon).c_str(), fault.record) || fault.record < 1 ||
        !ParseCount(colon + 1, code) || code > 255)
        return "--record-code wants a record number from 1 and a code from 0 to 255";
    fault.code = static_cast<int>(code);
    return {};
}

}  // namespace

std::string ParseOptions(int argc, char** argv, SimulatorOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--pty") {
            options.pty = true;
            continue;
        }
        // With no value left, an argument that starts with "--" is reported as missing its value,
        // even when it is not a known option; any other argument is reported as unknown.
        if (i + 1 >= argc)
            return option.rfind("--", 0) == 0 ? option + " needs a value" : "unknown argument " + option;
        // Pre-incrementing i consumes the value, so the loop does not read it again as an option.
        const char* value = argv[++i];
        long number = 0;
        if (option == "--tcp") {
            if (!ParseCount(value, number) || number > 65535)
                return "--tcp wants a port from 0 to 65535";
            options.tcpPort = static_cast<int>(number);
        } else if (option == "--mode") {
            // The mode is stored in its canonical upper-case spelling, whatever case was typed.
            if (SameText(value, "SCPI"))
                options.mode = "SCPI";
            else if (SameText(value, "QL2200A"))
                options.mode = "QL2200A";
            else
                return "--mode wants SCPI or QL2200A";
        } else if (option == "--log") {
            options.logPath = value;
        } else if (option == "--state") {
            options.statePath = value;
        } else if (option == "--probe") {
            if (std::strcmp(value, "answer") != 0 && std::strcmp(value, "silent") != 0)
                return "--probe wants answer or silent";
            options.probeSilent = std::strcmp(value, "silent") == 0;
        } else if (option == "--answer") {
            const char* equals = std::strchr(value, '=');
            // Splits at the first '=', so TEXT may itself hold '='. An empty QUERY is refused, but
            // an empty TEXT is allowed, as in 'SYSMODE?='.
            if (equals == nullptr || equals == value)
                return "--answer wants QUERY=TEXT";
            options.answers.emplace_back(std::string(value, equals), std::string(equals + 1));
        } else if (option == "--silent-after" || option == "--close-after") {
            if (!ParseCount(value, number))
                return option + " wants a count from 0";
            (option == "--silent-after" ? options.silentAfter : options.closeAfter) = number;
        } else if (option == "--delay") {
            if (!ParseCount(value, number) || number > 3600000)
                return "--delay wants milliseconds from 0 to 3600000";
            options.delayMs = static_cast<int>(number);
        } else if (option == "--record-code") {
            RecordFault fault;
            if (std::string error = ParseRecordCode(value, fault); !error.empty())
                return error;
            // Faults are only collected here, so several faults may name the same record number.
            options.recordFaults.push_back(fault);
        } else if (option == "--record-silent" || option == "--record-close" || option == "--record-garbage") {
            RecordFault fault;
            // The option name picks the fault kind; Code stays the default and comes only from
            // --record-code.
            fault.kind = option == "--record-silent" ? FaultKind::Silent
                         : option == "--record-close" ? FaultKind::Close
                                                      : FaultKind::Garbage;
            if (!ParseCount(value, fault.record) || fault.record < 1)
                return option + " wants a record number from 1";
            options.recordFaults.push_back(fault);
        } else {
            return "unknown argument " + option;
        }
    }
    if (options.help)
        return {};
    // tcpPort stays -1 unless --tcp was given, so this fails both when both transports are named
    // and when neither is.
    if (options.pty == (options.tcpPort >= 0))
        return "give exactly one of --tcp PORT and --pty";
    return {};
}

const char* UsageText()
{
    // A raw string, so the quotes and backslash-free layout reach standard output exactly as
    // written.
    return R"(usage: q880-sim (--tcp PORT | --pty) [options]
A simulated Q880 mainframe with five card slots. The first line on standard output is the
resource string to open: TCPIP::127.0.0.1::<port>::SOCKET or ASRL<terminal>::INSTR.
SIGTERM (or SIGINT) ends it: input already received is handled, the state is saved.

  --tcp PORT           listen on 127.0.0.1:PORT (0 picks a free port); connections are
                       served side by side, each with its own line and download state
  --pty                serve a pseudo-terminal; clients may open and close it in turn
  --mode MODE          start in SCPI or QL2200A mode (default: the saved mode, else SCPI)
  --log FILE           one line per command line as received (blocks as their header and
                       "<N bytes>"), "n" for the probe, "a"/"b"/"<loader handshake>" for
                       the start bytes and one ":LLAAAATT..CC" line per download record
  --state FILE         keep the mode, saved state registers, FRAM and flash in FILE
                       between runs (loaded at start, written when idle and at exit)
  --probe answer|silent  answer the probe byte "n" with "E" 00h (default) or not at all

Faults (counted per connection; a pseudo-terminal is one connection until it is dropped):
  --answer 'QUERY=TEXT'  answer TEXT and a line feed instead of running the command line.
                       QUERY matches the whole line, or, when it holds no blank, any line
                       with that header; case is ignored. Repeatable; 'SYSMODE?=' answers a
                       bare line feed.
  --silent-after N     run every command but send no reply of any kind once N command
                       lines have been received (0: never answers)
  --close-after N      drop the connection once the reply to the N-th command line is out
                       (0: at once; a pseudo-terminal: at its first byte)
  --delay MS           send every reply MS milliseconds after its request arrived
  --record-code K:CODE answer the K-th record of a download "E" and CODE
  --record-silent K    do not answer the K-th record
  --record-close K     drop the connection at the K-th record
  --record-garbage K   answer the K-th record with the two bytes "?" A5h
Download records count from 1 after each start handshake. A record answered other than
"E" 00h ends the download and the simulator reads command lines again.
Dropping a pseudo-terminal closes it, once its client has read the replies (at most 2 s),
and opens a new one, whose resource string is printed as a further line on standard output.

Command lines end with a line feed; keywords are matched without regard to case. At the
start of a line the bytes "n" (probe), "a", "b" (main download) and the loader's 11 start
bytes are download bytes, not text. Errors queued for SYSTEM:ERROR?:
  -113 unknown command; *SAV/*RCL in QL2200A mode, STORE/RECALL in SCPI mode
  -104 a number expected   -108 too many parameters   -109 a parameter missing
  -161 FRAM write without exactly one block ending the line
  -221 FRAM command outside the diagnostic state (DIAG:INT ON), recall of an empty register
  -222 slot not 1-5, FRAM range past 8192 bytes, peek address past FFFFFFh, register not 1-10
  -223 line over 4096 characters or block over 65536 bytes
  -224 unknown mode, DIAG:INT value or poke (only DIAG:INT:POKE 0,1, the reset, is served)
  -350 queue overflow (the queue keeps its 10 oldest entries)
)";
}
