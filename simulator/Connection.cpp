/*
 * Serves one client: bytes read from the descriptor go into a CStreamReader, whose events are
 * command lines (answered from configured overrides or by the interpreter), probes, download
 * starts and download records (passed to a CDownload). Replies are not sent at once but queued in
 * `output` with a due time of now plus the configured delay; a drop entry queued behind them ends
 * the connection once the earlier replies have gone. Service is called for each loop pass; it
 * reads, handles and sends in that order. `backlog` counts queued bytes and stops further reading
 * while a client leaves its replies unread.
 */
#include "Connection.h"

#include "SameText.h"

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The read buffer of this size is a local array on the stack of each ReadInput call.
constexpr std::size_t readChunk = 65536;
// Input is left unread while this much output waits for a client that does not read.
constexpr std::size_t backlogLimit = 1 << 20;
// The two-byte string constructor is needed because the second byte is NUL, which would end a
// plain string literal.
const std::string goodReply("E\0", 2);
const std::string garbageReply("?\xA5", 2);
// Closing a terminal throws away what its client has not read yet: a drop waits until the
// replies have been read, for at most dropPatience.
constexpr auto dropGrace = std::chrono::milliseconds(50);
constexpr auto dropPoll = std::chrono::milliseconds(5);
constexpr auto dropPatience = std::chrono::seconds(2);

}  // namespace

CConnection::CConnection(int fd, int terminal, const SimulatorOptions& options, CCommandInterpreter& interpreter,
                         CInstrument& instrument, CTrafficLog& log)
    : fd(fd), terminal(terminal), options(options), interpreter(interpreter), instrument(instrument), log(log)
{
    // Only a socket gets a receive timeout: 50 ms becomes timeval{0, 50000}, so the blocking recv
    // in WaitForInput returns with EAGAIN and the loop moves on.
    if (terminal < 0) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(blockingWait).count();
        const timeval wait{0, static_cast<suseconds_t>(micros)};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    // A socket with --close-after 0 is dropped as soon as it is set up, before any byte is read.
    if (terminal < 0 && options.closeAfter == 0)
        Drop(Clock::now());
}

CConnection::~CConnection()
{
    close(fd);
}

bool CConnection::WantsInput() const
{
    // Reading stops once the input has ended, a drop is pending, or 1 MiB of replies waits to be
    // sent; it resumes as SendDue lowers `backlog`.
    return !inputEnded && !dropping && backlog < backlogLimit;
}

std::optional<Clock::time_point> CConnection::NextDue() const
{
    // A blocked write is waited for through writability, not by timer, so no due time is reported
    // then.
    if (output.empty() || writeBlocked)
        return std::nullopt;
    return output.front().due;
}

bool CConnection::Service(bool readable, Clock::time_point now)
{
    // A terminal has no moment of connecting: --close-after 0 drops it at its first byte.
    if (readable && WantsInput() && ReadInput() && options.closeAfter == 0)
        Drop(now);
    HandleEvents(now);
    log.Flush();
    // The connection also ends once the peer has finished sending and every queued reply has gone
    // out.
    return SendDue(now) && !(inputEnded && output.empty());
}

void CConnection::Drain(Clock::time_point now)
{
    // Events the reader already holds are handled first, then more input is read without blocking
    // until none is left or input is no longer wanted.
    do
        HandleEvents(now);
    while (WantsInput() && ReadInput());
    log.Flush();
    SendDue(now);
}

bool CConnection::CanWaitBlocking() const
{
    // Only for a socket, which has the receive timeout, and only with nothing queued, because a
    // blocking read would hold back due replies.
    return terminal < 0 && WantsInput() && output.empty();
}

bool CConnection::WaitForInput()
{
    // A peer that went away also counts, so that the caller's Service call notices the end.
    return ReadInput(true) || inputEnded;
}

bool CConnection::ReadInput(bool wait)
{
    char chunk[readChunk];
    // Without `wait`, MSG_DONTWAIT keeps the socket read from blocking; with it, the read blocks
    // until the receive timeout set in the constructor.
    const ssize_t n = terminal >= 0 ? read(fd, chunk, sizeof chunk)
                                    : recv(fd, chunk, sizeof chunk, wait ? 0 : MSG_DONTWAIT);
    if (n > 0) {
        reader.Feed(chunk, static_cast<std::size_t>(n));
        return true;
    }
    // EAGAIN and EINTR only mean nothing is there now; end of file or any other error ends the
    // input for good.
    if (n == 0 || (errno != EAGAIN && errno != EINTR))
        inputEnded = true;
    return false;
}

void CConnection::HandleEvents(Clock::time_point now)
{
    StreamEvent event;
    // Events after a drop are never handled; when the backlog is full, the remaining events stay
    // in the reader for a later pass.
    while (!dropping && backlog < backlogLimit && reader.Next(event))
        Handle(event, now);
}

void CConnection::Handle(StreamEvent& event, Clock::time_point now)
{
    // Computed before the event is counted: with --silent-after 3, the first three lines are
    // answered, and from the fourth line on no event (line, probe or record) gets a reply.
    muted = options.silentAfter && linesReceived >= *options.silentAfter;
    switch (event.kind) {
    case StreamEvent::Kind::Line:
        HandleLine(event.line, now);
        break;
    case StreamEvent::Kind::Probe:
        log.Line("n");
        if (!options.probeSilent)
            Reply(goodReply, now);
        break;
    case StreamEvent::Kind::MainStart:
        log.Line(std::string(1, event.startByte));
        StartDownload(CDownload::Kind::Main, now);
        break;
    case StreamEvent::Kind::LoaderStart:
        log.Line("<loader handshake>");
        StartDownload(CDownload::Kind::Loader, now);
        break;
    case StreamEvent::Kind::Record:
        HandleRecord(event.record, now);
        break;
    }
}

void CConnection::HandleLine(const CommandLine& line, Clock::time_point now)
{
    // Blank lines are ignored entirely: not logged, not counted and not answered.
    if (CCommandInterpreter::Trimmed(line.text).empty() && line.blocks.empty())
        return;
    log.Command(line);
    ++linesReceived;
    // A configured answer replaces the command, so the interpreter does not run and the instrument
    // state stays unchanged.
    std::optional<std::string> reply = OverrideFor(line);
    if (!reply)
        reply = interpreter.Execute(line);
    if (reply)
        Reply(*reply + "\n", now);
    // The drop is queued behind the Nth line's reply, so that reply is still sent.
    if (options.closeAfter && linesReceived >= *options.closeAfter)
        Drop(now);
}

std::optional<std::string> CConnection::OverrideFor(const CommandLine& line) const
{
    const std::string_view text = CCommandInterpreter::Trimmed(line.text);
    const std::string_view header = CCommandInterpreter::Header(text);
    for (const auto& [query, answer] : options.answers) {
        // An override without a blank matches any line with that header, so "*IDN?" also matches
        // "*idn? 1"; one with a blank must match the whole trimmed line. The first matching entry
        // wins.
        const bool headerOnly = query.find(' ') == std::string::npos;
        if (SameText(query, text) || (headerOnly && SameText(query, header)))
            return answer;
    }
    return std::nullopt;
}

void CConnection::StartDownload(CDownload::Kind kind, Clock::time_point now)
{
    // Any earlier download is replaced; the record count restarts, so fault record numbers count
    // from 1 in each download.
    download.emplace(instrument.flash, kind);
    instrument.dirty = true;
    recordsReceived = 0;
    reader.SetRecordMode(true);
    Reply(goodReply, now);
}

void CConnection::EndDownload()
{
    download.reset();
    reader.SetRecordMode(false);
}

const RecordFault* CConnection::FaultFor(long record) const
{
    auto fault = std::find_if(options.recordFaults.begin(), options.recordFaults.end(),
                              [record](const RecordFault& f) { return f.record == record; });
    return fault == options.recordFaults.end() ? nullptr : &*fault;
}

void CConnection::HandleRecord(const std::vector<std::uint8_t>& record, Clock::time_point now)
{
    log.Record(record);
    // The record reaches the flash before any fault is applied, so a faulted record has still been
    // written.
    const CDownload::Outcome outcome = download->Record(record.data(), record.size());
    std::uint8_t code = outcome.code;
    // Records are numbered from 1 by the pre-increment.
    if (const RecordFault* fault = FaultFor(++recordsReceived)) {
        switch (fault->kind) {
        // A close fault drops the connection without answering the record.
        case FaultKind::Close:
            Drop(now);
            return;
        case FaultKind::Silent:
            EndDownload();
            return;
        case FaultKind::Garbage:
            Reply(garbageReply, now);
            EndDownload();
            return;
        case FaultKind::Code:
            // A code fault only replaces the answer code; a fault code equal to ok lets the
            // download go on as usual.
            code = static_cast<std::uint8_t>(fault->code);
            break;
        }
    }
    Reply(std::string{'E', static_cast<char>(code)}, now);
    // Any code other than ok ends the download and returns the reader to lines.
    if (code != CDownload::ok) {
        EndDownload();
        return;
    }
    // A closed page is acknowledged with two more good replies after the record's own answer.
    if (outcome.pageClosed) {
        Reply(goodReply, now);
        Reply(goodReply, now);
    }
    if (outcome.finished)
        EndDownload();
}

void CConnection::Reply(std::string bytes, Clock::time_point now)
{
    if (muted)
        return;
    const Clock::time_point due = now + std::chrono::milliseconds(options.delayMs);
    backlog += bytes.size();
    // Replies due at the same moment are joined into one entry; a drop entry never takes bytes,
    // since sending stops at it.
    if (!output.empty() && output.back().due == due && !output.back().drop)
        output.back().bytes += bytes;
    else
        output.push_back(Pending{due, std::move(bytes), false});
}

void CConnection::Drop(Clock::time_point now)
{
    dropping = true;
    // The drop follows the replies already given, however they are delayed.
    Clock::time_point due = output.empty() ? now : std::max(now, output.back().due);
    // A terminal's drop waits a further 50 ms grace and may be postponed until 2 s after that.
    if (terminal >= 0) {
        due += dropGrace;
        dropDeadline = due + dropPatience;
    }
    output.push_back(Pending{due, {}, true});
}

bool CConnection::SendDue(Clock::time_point now)
{
    writeBlocked = false;
    while (!output.empty() && output.front().due <= now) {
        Pending& front = output.front();
        if (front.drop) {
            int unread = 0;
            // FIONREAD on the terminal side counts bytes its client has not read yet; while there
            // are some and the deadline has not passed, the drop is tried again 5 ms later.
            if (terminal >= 0 && ioctl(terminal, FIONREAD, &unread) == 0 && unread > 0 && now < dropDeadline) {
                front.due = now + dropPoll;
                return true;
            }
            // A socket's drop, or a terminal's once read or out of time, ends the connection.
            return false;
        }
        // `frontSent` keeps the progress of a partial write from one call to the next, so the
        // front entry resumes where it stopped.
        while (frontSent < front.bytes.size()) {
            const char* data = front.bytes.data() + frontSent;
            const std::size_t size = front.bytes.size() - frontSent;
            // MSG_NOSIGNAL makes a socket whose peer has closed fail with an error instead of
            // raising SIGPIPE.
            const ssize_t n = terminal < 0 ? send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT) : write(fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            // A full send buffer is not an end: the caller sees WantsOutput and waits until the
            // descriptor can be written.
            if (n < 0 && errno == EAGAIN) {
                writeBlocked = true;
                return true;
            }
            if (n <= 0)
                return false;
            frontSent += static_cast<std::size_t>(n);
            backlog -= static_cast<std::size_t>(n);
        }
        output.pop_front();
        frontSent = 0;
    }
    return true;
}
