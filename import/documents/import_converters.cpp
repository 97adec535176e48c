/*
 * Converts word-processor documents by driving a headless LibreOffice through a Python client,
 * with one text line per request and one per reply over a socket pair. OpenDocToRtfFailed starts
 * the instance when none is connected, sends the request and reads the reply; later conversions
 * reuse the connection. Functions ending in Failed return true on failure, and the office ones
 * leave the reason in lastError. When the channel breaks or a time limit passes, EndInstance tears
 * the instance down and the next conversion starts a new one; a document the office merely refuses
 * leaves it running.
 */
#include "import/documents/import_converters.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/child_process.h"
#include "platform/native_path.h"
#include "platform/user_folders.h"

// The arguments are unnamed because they are not read: no target file is made, and the caller gets
// no reason text, since QivDocConverter has no field for one.
bool ConvertWithWordToRtfFailed(QivDocConverter&, const QivWideString&, const QivWideString&) { return true; }
bool ConvertWithWordToDocFailed(QivDocConverter&, const QivWideString&, const QivWideString&) { return true; }

namespace {

// A reply is one short line ("ready", "ok" or "fail" and a reason): a client that sends this much
// without a line end has gone wrong.
constexpr size_t kMaxReplyBytes = 65536;

// The UNO client. Arguments: soffice, profile URL, pipe name, start stall limit in seconds.
// It starts the office with the profile given, answers "ready" (or "fail ...") once connected,
// then serves one request a line: "convert<TAB>filter<TAB>source URL<TAB>target URL" answered
// "ok" or "fail <reason>", and "terminate", which ends the office and the client.
// Documents load hidden, with macros never run and links never updated; a loaded document is
// closed whatever the store did.
constexpr const char* kClientScript = R"PY(
import os, subprocess, sys, time
import uno, unohelper
from com.sun.star.beans import PropertyValue
from com.sun.star.task import XInteractionHandler

def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p

def reply(text):
    sys.stdout.write(text.replace('\n', ' ') + '\n')
    sys.stdout.flush()

def cpu_ticks(pid):
    # The CPU time of the office's launcher and of the processes it started, in clock ticks.
    total = 0
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except (OSError, IndexError):
            continue
        if entry == str(pid) or fields[1] == str(pid):
            total += int(fields[11]) + int(fields[12])
    return total

def connect(office, pipe, stall_limit):
    # A first start on a fresh profile is slow on a busy machine, but it keeps working: the start
    # fails only when the office has used no CPU time for the whole stall limit.
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
    ticks = -1
    last_progress = time.monotonic()
    while True:
        try:
            return resolver.resolve('uno:pipe,name=%s;urp;StarOffice.ComponentContext' % pipe)
        except Exception:
            if office.poll() is not None:
                return None
            now_ticks = cpu_ticks(office.pid)
            if now_ticks != ticks:
                ticks = now_ticks
                last_progress = time.monotonic()
            elif time.monotonic() - last_progress > stall_limit:
                return None
            time.sleep(0.2)

# Answers every question of the office (a password, a damaged file, ...) with abort, and keeps
# what was asked for the failure's text: a hidden load must never wait for a person.
class Refuser(unohelper.Base, XInteractionHandler):
    def __init__(self):
        self.asked = []

    def handle(self, request):
        self.asked.append(type(request.getRequest()).__name__)
        abort = uno.getTypeByName('com.sun.star.task.XInteractionAbort')
        for choice in request.getContinuations():
            if choice.queryInterface(abort) is not None:
                choice.select()
                return

def convert(desktop, filter_name, source, target):
    doc = None
    refuser = Refuser()
    try:
        # Read-only: the office writes no lock file beside the document. Two offices that load one
        # document at once otherwise race on that file, and the loser's hidden load fails.
        # MacroExecutionMode NEVER_EXECUTE and UpdateDocMode NO_UPDATE are both 0.
        load = (prop('Hidden', True), prop('ReadOnly', True), prop('MacroExecutionMode', 0),
                prop('UpdateDocMode', 0), prop('InteractionHandler', refuser))
        doc = desktop.loadComponentFromURL(source, '_blank', 0, load)
        if doc is None:
            asked = ' (it asked: %s)' % ', '.join(refuser.asked) if refuser.asked else ''
            return 'fail the office could not load the document' + asked
        doc.storeAsURL(target, (prop('FilterName', filter_name), prop('Overwrite', True)))
        return 'ok'
    except Exception as e:
        return 'fail %s: %s' % (type(e).__name__, e)
    finally:
        if doc is not None:
            try:
                doc.close(True)
            except Exception:
                try:
                    doc.dispose()
                except Exception:
                    pass

def main():
    soffice, profile, pipe, limit = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    office = subprocess.Popen([soffice, '--headless', '--invisible', '--nologo', '--norestore', '--nodefault',
                               '--nolockcheck', '-env:UserInstallation=' + profile,
                               '--accept=pipe,name=%s;urp;' % pipe],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = connect(office, pipe, limit)
    if context is None:
        reply('fail the office ended or stopped working before it accepted the connection')
        office.kill()
        return
    desktop = context.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', context)
    reply('ready')
    for line in sys.stdin:
        parts = line.rstrip('\n').split('\t')
        if parts[0] == 'convert' and len(parts) == 4:
            reply(convert(desktop, parts[1], parts[2], parts[3]))
        elif parts[0] == 'terminate':
            break
        else:
            reply('fail unknown request')
    try:
        desktop.terminate()
    except Exception:
        pass
    try:
        office.wait(timeout=20)
    except Exception:
        office.kill()

main()
)PY";

// Returns an empty string when there is no office; both callers test for that before they use the
// path.
std::string FindSoffice() {
    const std::string found = platform::FindProgram("soffice");
    if (!found.empty())
        return found;
    // Tried only when the program search finds nothing, and returned only if this process may
    // execute it.
    const char* fallback = "/usr/lib/libreoffice/program/soffice";
    return access(fallback, X_OK) == 0 ? fallback : "";
}

// A start that keeps working may take this many stall limits in all.
constexpr int kStartCapFactor = 5;

// The name of the office's pipe: unique as the private folder is.
std::string PipeName(const std::string& folder) { return "qiv_" + folder.substr(folder.rfind('/') + 1); }

}  // namespace

// Checks the default Python, not the python field of a converter, and does not import the UNO
// module, so a start can still fail after this returned true.
bool OpenDocOfficeInstalled() { return !FindSoffice().empty() && access(kOfficePython, X_OK) == 0; }

std::string OpenDocPathToUrl(const QivWideString& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes must be unsigned: as a signed char, a UTF-8 byte above 127 would be negative and c
    // >> 4 would index outside kHex.
    for (unsigned char c : platform::ToNativePath(path.View())) {
        // The slash stays because it separates the folders. The percent sign is not in the set, so
        // a file really named "a%20b" gives "a%2520b" and decodes back to its own name.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            url += char(c);
        } else {
            url += '%';
            // The high half of the byte comes first: 0xC3 gives 12 and 3, written "%C3".
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

// Expects no open connection. The private folder comes first because the script and the profile
// live in it; once it exists, each failure ends in EndInstance, which removes it again.
bool QivOpenDocConverter::OpenConnectionFailed() {
    std::string soffice = FindSoffice();
    if (soffice.empty() || access(python.c_str(), X_OK) != 0) {
        lastError = "LibreOffice is not installed (soffice or " + python + " not found)";
        return true;
    }
    std::string pattern = platform::TemporaryFolder() + "/qiv-office-XXXXXX";
    // mkdtemp writes the unique name over the six X in place and makes the folder accessible to
    // this user only. folder_ is set only after it succeeds, so EndInstance never deletes by the
    // unfilled pattern.
    if (!mkdtemp(pattern.data())) {
        lastError = "cannot create the office's private folder in " + platform::TemporaryFolder();
        return true;
    }
    folder_ = pattern;
    std::string script = folder_ + "/uno_client.py";
    {
        // The inner block closes the file before Python opens it. The flush brings a full disk to
        // light here, where the stream alone would still hold the text in its buffer.
        std::ofstream out(script, std::ios::binary);
        out << kClientScript;
        if (!out.flush()) {
            lastError = "cannot write the office client script " + script;
            EndInstance(0);
            return true;
        }
    }
    int sockets[2];
    // Close-on-exec keeps our end out of child processes. If the client inherited it, closing the
    // socket here would not give the client an end of input.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        lastError = "cannot create the office client's channel";
        EndInstance(0);
        return true;
    }
    std::string pipeName = PipeName(folder_);
    // Seconds as the client's float() reads them: 120000 ms becomes "120.000000".
    std::string limit = std::to_string(startLimitMs / 1000.0);
    platform::ChildOptions options;
    options.channel = sockets[1];
    // The four arguments after the script must keep the order in which main() reads sys.argv. -I
    // runs Python isolated, so the user's PYTHON variables and own site packages cannot change
    // which modules load.
    const bool started = client_.Start(
        {python, "-I", script, soffice,
         OpenDocPathToUrl(QivWideString::FromWideString(platform::FromNativePath(folder_ + "/profile"))), pipeName,
         limit},
        options);
    // Closed whether or not the start worked: while this process held the client's end open,
    // read() could not report the end of the stream when the client dies.
    close(sockets[1]);
    // Stored before the check of started, so that EndInstance closes it on failure.
    socket_ = sockets[0];
    if (!started) {
        lastError = "cannot start the office client " + python + ": " + client_.Error();
        EndInstance(0);
        return true;
    }
    std::string reply;
    // With the default limit this waits up to 600000 ms, ten minutes; the product is taken in 64
    // bits and capped so that a large startLimitMs cannot overflow int. ReadReplyFailed has
    // already ended the instance when it returns true.
    if (ReadReplyFailed(reply, int(std::min<int64_t>(int64_t(startLimitMs) * kStartCapFactor, INT_MAX))))
        return true;
    if (reply != "ready") {
        lastError = "LibreOffice did not start: " + reply;
        EndInstance(0);
        return true;
    }
    officeStarted = true;
    return false;
}

// Reads one line of the client's within the time limit; past it, when the client ends, or when
// its line grows past kMaxReplyBytes, the instance is ended.
bool QivOpenDocConverter::ReadReplyFailed(std::string& reply, int limitMs) {
    // Fixed once for the whole reply, so partial reads and signals do not extend it; the steady
    // clock ignores changes of the system time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        // The buffer is searched before waiting, since an earlier read may have brought more than
        // one line. From "ok\nfa" the reply is "ok", and "fa" stays for the next call.
        size_t end = received_.find('\n');
        if (end != std::string::npos) {
            reply = received_.substr(0, end);
            received_.erase(0, end + 1);
            return false;
        }
        // The cast drops fractions, so less than one millisecond left counts as time out.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            lastError = "LibreOffice did not answer within " + std::to_string(limitMs / 1000.0) + " s; ended";
            EndInstance(0);
            return true;
        }
        pollfd p{socket_, POLLIN, 0};
        int ready = poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // Nothing arrived in time; the next round finds the deadline passed and reports it.
        if (ready == 0)
            continue;
        char buffer[4096];
        // A failed poll takes the same path as a failed read; 0 bytes means the client closed its
        // end.
        ssize_t n = ready > 0 ? read(socket_, buffer, sizeof buffer) : -1;
        if (n <= 0) {
            lastError = "the office client ended unexpectedly";
            EndInstance(0);
            return true;
        }
        received_.append(buffer, size_t(n));
        if (received_.size() > kMaxReplyBytes && received_.find('\n') == std::string::npos) {
            lastError = "the office client's reply passed " + std::to_string(kMaxReplyBytes / 1024) +
                        " KiB without a line end; ended";
            EndInstance(0);
            return true;
        }
    }
}

// MSG_NOSIGNAL makes a dead client an error return instead of a SIGPIPE that would end this
// process. A partly sent line counts as failure, because the next request would be glued to it.
bool QivOpenDocConverter::RequestFailed(const std::string& request) {
    if (send(socket_, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        lastError = "cannot reach the office client";
        EndInstance(0);
        return true;
    }
    return false;
}

// Waits up to graceMs for the client to end by itself, then kills what is left of its process
// group (the office included), reaps the client and removes the private folder.
void QivOpenDocConverter::EndInstance(int graceMs) {
    // Closing first gives the client an end of input, which leaves its request loop just as
    // "terminate" does, so the grace period has an exit to wait for.
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
    client_.WaitForExit(std::chrono::milliseconds(graceMs));
    client_.Kill();
    if (!folder_.empty()) {
        std::error_code ignored;
        // A killed office leaves the socket of its named pipe behind.
        const std::string pipeSocket = "OSL_PIPE_" + std::to_string(getuid()) + "_" + PipeName(folder_);
        // For user 1000 and folder "/tmp/qiv-office-Ab12Cd" the name is
        // "OSL_PIPE_1000_qiv_qiv-office-Ab12Cd". Both places are tried, and errors are ignored
        // because the file is often gone already.
        std::filesystem::remove(platform::TemporaryFolder() + "/" + pipeSocket, ignored);
        std::filesystem::remove("/tmp/" + pipeSocket, ignored);
        // Comes after the kill, as a running office would go on writing to its profile. Clearing
        // folder_ afterwards makes a repeated call skip the removal.
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
    // Leftover bytes would otherwise be taken for the first reply of the next instance.
    received_.clear();
    officeStarted = false;
}

// A 3 MiB source gets 60000 + 3 * 20000 = 120000 ms with the default limits. If the size cannot be
// read it counts as 0 and the base limit applies. The minimum is taken as a double, since
// converting a value beyond INT_MAX to int is undefined.
int QivOpenDocConverter::ConversionLimitMs(const QivWideString& source) const {
    std::error_code unknown;
    const uintmax_t bytes = std::filesystem::file_size(platform::ToNativePath(source.View()), unknown);
    const double mebibytes = unknown ? 0.0 : double(bytes) / (1 << 20);
    return int(std::min<double>(convertLimitMs + mebibytes * convertLimitPerMiBMs, INT_MAX));
}

// Also run by the destructor. If the request cannot be sent, RequestFailed has already ended the
// instance. The 30 s grace is longer than the 20 s the client gives the office to close before
// killing it.
void QivOpenDocConverter::OpenDocTerminate() {
    if (socket_ >= 0 && RequestFailed("terminate\n"))
        return;
    EndInstance(30000);
}

bool OpenDocToRtfFailed(QivOpenDocConverter& converter, const QivWideString& filterName, const QivWideString& source,
                        const QivWideString& target) {
    converter.lastError.clear();
    std::string filter = platform::ToNativePath(filterName.View());
    // A tab would add a field to the request and a line break would split it in two. The URLs need
    // no such check, as their encoding leaves neither character in them.
    if (filter.find_first_of("\t\n") != std::string::npos) {
        converter.lastError = "the filter name holds a tab or a line break";
        return true;
    }
    if (converter.socket_ < 0 && converter.OpenConnectionFailed())
        return true;
    std::string request = "convert\t" + filter + "\t" + OpenDocPathToUrl(source) + "\t" + OpenDocPathToUrl(target) + "\n";
    std::string reply;
    // The reply is read only after the whole request went out, so one request is outstanding at a
    // time and replies need no numbers.
    if (converter.RequestFailed(request) || converter.ReadReplyFailed(reply, converter.ConversionLimitMs(source)))
        return true;
    if (reply == "ok")
        return false;
    // Cuts the leading word: "fail unknown request" leaves "unknown request". Without a space,
    // find() returns npos, adding 1 wraps to 0, and the whole reply is kept.
    converter.lastError = "LibreOffice could not convert the document: " + reply.substr(reply.find(' ') + 1);
    return true;
}
