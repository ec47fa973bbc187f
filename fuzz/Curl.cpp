/// As much of libcurl as the driver's transfers need, answered by the Network.
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <optional>
#include <string>
#include <vector>

#include "common/Text.h"
#include "fuzz/Network.h"

namespace {

using fuzz::Network;

// A function with its user pointer, as libcurl takes them in two separate options. The read
// callback has the same signature, so one type serves all three.
struct Callback {
    std::size_t operator()(char* bytes, std::size_t size) const {
        return function ? function(bytes, 1, size, user) : size;
    }
    // The callback wants writable bytes, hence the copy. As in libcurl, any return other than the
    // full size is a refusal; empty data is not delivered and counts as taken.
    bool Deliver(std::string_view bytes) const {
        std::vector<char> copy(bytes.begin(), bytes.end());
        return bytes.empty() || (*this)(copy.data(), copy.size()) == copy.size();
    }

    curl_write_callback function = nullptr;
    void* user = nullptr;
};

struct Options {
    std::string url;
    Callback header;
    Callback write;
    Callback read;
    bool ends = false;  ///< It has a time limit, which event streams and tunnels have not.
    bool isTunnel = false;
};

// The state of one run, apart from Options so that adding a handle again can clear it without
// losing what was set.
struct Progress {
    bool answered = false;
    bool reported = false;
    long status = 0;
    std::size_t rtspPosition = 0;
    // Empty while the transfer is open; once set, the transfer is served no more and waits to be
    // reported.
    std::optional<CURLcode> result;
};

struct Transfer : Options, Progress {
    // The sending half of a tunnel is recognised by having a read callback and no time limit.
    bool IsTunnelPost() const { return !ends && read.function; }
};

// The handles added and not yet removed, in that order. They are not owned: curl_easy_cleanup
// deletes them, so a handle must be removed first.
std::vector<Transfer*> running;

void Answer(Transfer& transfer) {
    Network& network = Network::Current();
    network.NoteActivity();
    transfer.answered = true;

    std::string_view head = network.Head(transfer.url);
    bool taken = true;
    while (taken && !head.empty()) {
        // A line keeps its newline. "A\nB" gives "A\n" and then "B": with no newline left, the
        // minimum picks size - 1 and the rest is taken whole.
        const std::string_view line = head.substr(0, std::min(head.find('\n'), head.size() - 1) + 1);
        head.remove_prefix(line.size());
        if (line.starts_with("HTTP/")) {
            // A status that cannot be read becomes 0, which below means no connection. With
            // several status lines the last one counts.
            transfer.status = KORVELPI::ParseLeadingInt(KORVELPI::SplitAt(line, ' ').second.substr(0, 3)).value_or(0);
        }
        taken = transfer.header.Deliver(line);
    }

    const std::string_view body = network.Body(transfer.url);
    // Two pieces make the receiver cope with data cut at an arbitrary place: 5 bytes arrive as 2
    // and 3.
    const std::size_t half = body.size() / 2;
    if (!taken || !transfer.write.Deliver(body.substr(0, half)) || !transfer.write.Deliver(body.substr(half))) {
        transfer.result = CURLE_WRITE_ERROR;
    } else if (transfer.ends || transfer.status != 200) {
        // A 200 without a time limit gets no result, so event streams and tunnels stay open.
        transfer.result = transfer.status != 0 ? CURLE_OK : CURLE_COULDNT_CONNECT;
    }
}

// Moves a transfer on by at most one step. A tunnel's receiving half gets RTSP data only after its
// head was answered and while a sending half is running.
void Serve(Transfer& transfer) {
    if (transfer.IsTunnelPost()) {
        // What the program sends is read and dropped, and the sending half does not end by itself.
        std::array<char, 256> request{};
        transfer.read(request.data(), request.size());
    } else if (!transfer.answered) {
        Answer(transfer);
    } else if (transfer.isTunnel && std::ranges::any_of(running, &Transfer::IsTunnelPost)) {
        const fuzz::Step* step = Network::Current().NextRtsp(transfer.rtspPosition);
        // An empty step or a refusing callback closes the tunnel. With no step left it stays open
        // and silent.
        if (step && (step->body.empty() || !transfer.write.Deliver(step->Text()))) transfer.result = CURLE_OK;
    }
}

// The type given to va_arg must be the one the caller passed for that option. Options not named
// here are ignored.
void SetOption(Options& options, CURLoption option, std::va_list value) {
    const auto function = [&](Callback& callback) { callback.function = va_arg(value, curl_write_callback); };
    const auto user = [&](Callback& callback) { callback.user = va_arg(value, void*); };
    if (option == CURLOPT_URL) options.url = va_arg(value, const char*);
    if (option == CURLOPT_TIMEOUT) options.ends = va_arg(value, long) != 0;
    // Setting this option is itself the mark of a tunnel; the list of aliases is not looked at.
    if (option == CURLOPT_HTTP200ALIASES) options.isTunnel = true;
    if (option == CURLOPT_HEADERFUNCTION) function(options.header);
    if (option == CURLOPT_HEADERDATA) user(options.header);
    if (option == CURLOPT_WRITEFUNCTION) function(options.write);
    if (option == CURLOPT_WRITEDATA) user(options.write);
    if (option == CURLOPT_READFUNCTION) function(options.read);
    if (option == CURLOPT_READDATA) user(options.read);
}

Transfer& TransferOf(CURL* easy) {
    return *static_cast<Transfer*>(easy);
}

}  // namespace

// libcurl's signatures put an enumeration before the ellipsis.
#pragma GCC diagnostic ignored "-Wvarargs"
#undef curl_easy_setopt
#undef curl_easy_getinfo
#undef curl_multi_setopt

CURLcode curl_global_init(long) {
    return CURLE_OK;
}

void curl_global_cleanup() {}

CURL* curl_easy_init() {
    return new Transfer();
}

CURL* curl_easy_duphandle(CURL* easy) {
    return new Transfer(TransferOf(easy));
}

void curl_easy_cleanup(CURL* easy) {
    delete static_cast<Transfer*>(easy);
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
    std::va_list value;
    va_start(value, option);
    SetOption(TransferOf(easy), option, value);
    va_end(value);
    return CURLE_OK;
}

CURLcode curl_easy_getinfo(CURL* easy, CURLINFO what, ...) {
    std::va_list value;
    va_start(value, what);
    if (what == CURLINFO_RESPONSE_CODE) *va_arg(value, long*) = TransferOf(easy).status;
    // Points into the handle's own string, so it holds until the URL is set again or the handle is
    // deleted.
    if (what == CURLINFO_EFFECTIVE_URL) *va_arg(value, const char**) = TransferOf(easy).url.c_str();
    if (what == CURLINFO_LOCAL_IP) *va_arg(value, const char**) = "127.0.0.1";
    va_end(value);
    return CURLE_OK;
}

CURLcode curl_easy_pause(CURL*, int) {
    return CURLE_OK;
}

CURLM* curl_multi_init() {
    // Every multi handle is this one list, so the functions below can ignore the handle they get.
    return &running;
}

CURLMcode curl_multi_cleanup(CURLM*) {
    return CURLM_OK;
}

CURLMcode curl_multi_setopt(CURLM*, CURLMoption, ...) {
    return CURLM_OK;
}

CURLMcode curl_multi_add_handle(CURLM*, CURL* easy) {
    // Clears the Progress part alone. A handle added again keeps its options, is answered anew and
    // reads the RTSP steps from the first.
    static_cast<Progress&>(TransferOf(easy)) = {};
    running.push_back(&TransferOf(easy));
    return CURLM_OK;
}

CURLMcode curl_multi_remove_handle(CURLM*, CURL* easy) {
    std::erase(running, easy);
    return CURLM_OK;
}

// Zero asks the caller to act at once, since there are no sockets whose readiness could wake it.
CURLMcode curl_multi_timeout(CURLM*, long* milliseconds) {
    *milliseconds = 0;
    return CURLM_OK;
}

CURLMcode curl_multi_socket_action(CURLM*, curl_socket_t, int, int*) {
    // The callbacks run inside this loop, so they must not add or remove handles, which would
    // invalidate the iteration.
    for (Transfer* transfer : running) {
        if (!transfer->result) Serve(*transfer);
    }
    return CURLM_OK;
}

// Reports each finished transfer once per run. The message is static and is overwritten by the
// next report, so the caller must use it before asking again.
CURLMsg* curl_multi_info_read(CURLM*, int*) {
    static CURLMsg message;
    for (Transfer* transfer : running) {
        if (!transfer->result || transfer->reported) continue;
        transfer->reported = true;
        message = {.msg = CURLMSG_DONE, .easy_handle = transfer, .data = {.result = *transfer->result}};
        return &message;
    }
    return nullptr;
}
