#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace transport {

/// An IPv4 or IPv6 address with a port.
struct SocketAddress {
    int Family() const { return storage.ss_family; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    sockaddr* Get() { return reinterpret_cast<sockaddr*>(&storage); }
    std::uint16_t Port() const;
    SocketAddress WithPort(std::uint16_t port) const;
    bool SameHost(const SocketAddress& other) const;
    /// The numeric host, without the port.
    std::string HostText() const;

    sockaddr_storage storage{};
    socklen_t size = sizeof(sockaddr_storage);
};

/// One name look-up that never blocks; a numeric host is done at once. It may be destroyed at any time.
///
/// The work is done by the C library's own threads, which run none of our code: a look-up that hangs cannot crash
/// the process after the plug-in has been unloaded.
class Resolver {
public:
    explicit Resolver(std::string_view host, int family = AF_UNSPEC);
    ~Resolver();
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    /// Cheap enough to ask in every pass.
    bool Done();
    /// Once done: the addresses with port 0, IPv4 first; none when the look-up failed.
    const std::vector<SocketAddress>& Addresses() const { return addresses_; }
    const std::string& ErrorText() const { return errorText_; }

private:
    struct Query;

    static void Retire(std::unique_ptr<Query> query);
    void Finish(int result, const Query& query);

    std::unique_ptr<Query> query_;  ///< Null once done.
    std::vector<SocketAddress> addresses_;
    std::string errorText_;
};

}  // namespace transport
