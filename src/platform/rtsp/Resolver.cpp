/*
 * Turns a host name into a short list of socket addresses without blocking. The constructor first
 * tries the text as a numeric address and hands it to the C library's asynchronous look-up when it
 * is a name; Done then polls that query. Both ways end in Finish, which fills the addresses or the
 * error text. A started query goes to Retire when it is finished or its resolver is destroyed, and
 * waits there in one list for the whole process until its memory can be freed.
 */
#include "platform/rtsp/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace transport {

namespace {

constexpr std::size_t kMaxAddresses = 8;

// Copies the bytes out, because reading the storage through a cast pointer would break the
// aliasing rules.
template <typename Address>
Address As(const SocketAddress& address) {
    Address typed;
    std::memcpy(&typed, &address.storage, sizeof typed);
    return typed;
}

}  // namespace

std::uint16_t SocketAddress::Port() const {
    return ntohs(Family() == AF_INET6 ? As<sockaddr_in6>(*this).sin6_port : As<sockaddr_in>(*this).sin_port);
}

SocketAddress SocketAddress::WithPort(std::uint16_t port) const {
    // The port sits at the same offset in both families, so the IPv6 view below can set it for
    // IPv4 too. The remaining bytes go back as they came.
    static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));
    auto typed = As<sockaddr_in6>(*this);
    typed.sin6_port = htons(port);
    SocketAddress changed = *this;
    std::memcpy(&changed.storage, &typed, sizeof typed);
    return changed;
}

// Compares the address bytes alone: port and IPv6 scope do not count.
bool SocketAddress::SameHost(const SocketAddress& other) const {
    if (Family() != other.Family()) return false;
    if (Family() == AF_INET) return As<sockaddr_in>(*this).sin_addr.s_addr == As<sockaddr_in>(other).sin_addr.s_addr;
    return std::ranges::equal(As<sockaddr_in6>(*this).sin6_addr.s6_addr, As<sockaddr_in6>(other).sin6_addr.s6_addr);
}

std::string SocketAddress::HostText() const {
    // NI_NUMERICHOST formats the address and asks no name server.
    std::array<char, NI_MAXHOST> text{};
    ::getnameinfo(Get(), size, text.data(), text.size(), nullptr, 0, NI_NUMERICHOST);
    return text.data();
}

/// Everything that the C library reads and writes while it works.
struct Resolver::Query {
    Query(std::string_view name, int family) : host(name) {
        hints.ai_family = family;
        // Without a socket type the library would list each address once per type.
        hints.ai_socktype = SOCK_STREAM;
        // The control block points into this same object, so a Query must not move in memory while
        // it is in use; only the unique_ptr to it is passed on.
        control.ar_name = host.c_str();
        control.ar_request = &hints;
    }
    ~Query() {
        if (control.ar_result) ::freeaddrinfo(control.ar_result);
    }

    std::string host;
    addrinfo hints{};
    gaicb control{};
    Query* nextRetired = nullptr;
};

Resolver::Resolver(std::string_view host, int family) {
    // A URI writes an IPv6 host as "[::1]", but the library expects "::1".
    if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    auto query = std::make_unique<Query>(host, family);
    // With this flag the call only parses the text, so it cannot block.
    query->hints.ai_flags = AI_NUMERICHOST;
    int result = ::getaddrinfo(query->host.c_str(), nullptr, &query->hints, &query->control.ar_result);
    // EAI_NONAME here means "not numeric", and a real look-up follows. Another error, or an empty
    // host, goes straight to Finish.
    if (result == EAI_NONAME && !host.empty()) {
        query->hints.ai_flags = 0;
        gaicb* list = &query->control;
        result = ::getaddrinfo_a(GAI_NOWAIT, &list, 1, nullptr);
        if (result == 0) {
            query_ = std::move(query);
            return;
        }
    }
    Finish(result, *query);
}

Resolver::~Resolver() {
    if (query_) Retire(std::move(query_));
}

bool Resolver::Done() {
    if (!query_) return true;
    const int result = ::gai_error(&query_->control);
    if (result == EAI_INPROGRESS) return false;
    Finish(result, *query_);
    // The query has finished, so Retire frees it in this same call, along with older ones that
    // have ended meanwhile.
    Retire(std::move(query_));
    return true;
}

void Resolver::Finish(int result, const Query& query) {
    if (result != 0) {
        errorText_ = ::gai_strerror(result);
        return;
    }
    for (const addrinfo* entry = query.control.ar_result; entry; entry = entry->ai_next) {
        SocketAddress& address = addresses_.emplace_back();
        address.size = std::min(address.size, entry->ai_addrlen);
        std::memcpy(&address.storage, entry->ai_addr, address.size);
    }
    // Keeps the library's order of preference within each family. The cut comes afterwards, so it
    // takes IPv6 first: 6 IPv6 and 4 IPv4 addresses leave 4 of each.
    std::stable_partition(addresses_.begin(), addresses_.end(),
                          [](const SocketAddress& one) { return one.Family() == AF_INET; });
    if (addresses_.size() > kMaxAddresses) addresses_.resize(kMaxAddresses);
}

// A running query cannot be stopped, so it waits in a list until a later call finds it finished. The list has no
// destructor on purpose: what still runs when the plug-in is unloaded must keep its memory.
void Resolver::Retire(std::unique_ptr<Query> query) {
    static std::mutex mutex;
    static Query* retired = nullptr;

    const std::lock_guard lock(mutex);
    query->nextRetired = retired;
    retired = query.release();
    // Walks the links rather than the entries, so the head and a later entry are taken out in the
    // same way.
    for (Query** link = &retired; *link;) {
        // EAI_NOTCANCELED means that a library thread is still working on the query. After another
        // result nothing uses its memory any more.
        if (::gai_cancel(&(*link)->control) == EAI_NOTCANCELED) {
            link = &(*link)->nextRetired;
        } else {
            const std::unique_ptr<Query> finished(*link);
            *link = finished->nextRetired;
        }
    }
}

}  // namespace transport
