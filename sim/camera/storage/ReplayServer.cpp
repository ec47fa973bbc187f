/*
 * Sorts incoming RTSP connections by the URL of their first request, which it peeks at so that
 * whoever serves the connection can read the request again. Each connection gets a thread and an
 * entry in a list whose nodes stay in place, since the thread holds a reference to its own. The
 * mutex guards the list, the URLs and the handing over of sockets, and is not held while a client
 * is being served.
 */
#include "camera/storage/ReplayServer.h"

#include <sys/socket.h>

#include <array>
#include <cstdlib>

#include "camera/storage/ReplaySession.h"

namespace sim {
namespace {

constexpr std::string_view kReplayPath = "/recording/play.smp";

/// The second word that the client sends, which stays unread. Empty when the connection ends before it does.
std::string PeekUrl(const Socket& socket) {
    std::array<char, 1024> buffer{};
    for (size_t wanted = 1; wanted <= buffer.size(); ++wanted) {
        // Peeked bytes stay in the socket and would satisfy the next call at once, so each round
        // asks for one byte more and sleeps until it arrives.
        if (recv(socket.Get(), buffer.data(), wanted, MSG_PEEK | MSG_WAITALL) != static_cast<ssize_t>(wanted)) break;
        const std::string_view text(buffer.data(), wanted - 1);
        const size_t blank = text.find(' ');
        // At the first blank the text before it has none yet; at the second, the URL lies between
        // the two.
        if (buffer[wanted - 1] == ' ' && blank != text.npos) return std::string(text.substr(blank + 1));
    }
    return {};
}

int ChannelOf(const std::string& url) {
    const size_t path = url.find('/', url.find("//") + 2);
    return std::atoi(url.c_str() + path + 1);
}

}  // namespace

ReplayServer::ReplayServer(Storage& storage, ClientWatch& watch, std::function<void(Socket)> serveLive)
    : storage_(storage), watch_(watch), serveLive_(std::move(serveLive)) {}

ReplayServer::~ReplayServer() {
    DropConnections();
}

void ReplayServer::Serve(Socket socket, const Login& login) {
    const std::lock_guard lock(mutex_);
    // Erasing an entry joins its thread. That is quick and cannot deadlock, as done is set once
    // Run has finished with the lock.
    clients_.remove_if([](const Client& client) { return client.done.load(); });
    Client& client = clients_.emplace_back();
    client.socket = std::move(socket);
    client.thread = std::jthread([this, &client, login] {
        Run(client, login);
        client.done = true;
    });
}

void ReplayServer::DropConnections(std::string_view pathPattern) {
    std::list<Client> dropped;  // Joined once the lock is given up, which their threads may be waiting for.
    const std::lock_guard lock(mutex_);
    for (auto next = clients_.begin(); next != clients_.end();) {
        const auto client = next++;
        // An empty pattern matches every client, even one whose URL has not been read yet.
        if (client->url.find(pathPattern) == std::string::npos) continue;
        shutdown(client->socket.Get(), SHUT_RDWR);
        dropped.splice(dropped.end(), clients_, client);
    }
}

void ReplayServer::Run(Client& client, const Login& login) {
    const std::string url = PeekUrl(client.socket);
    std::unique_lock lock(mutex_);
    client.url = url;
    if (!url.ends_with(kReplayPath)) {
        // Taken out under the lock, so that DropConnections no longer finds a descriptor here that
        // now belongs to the live server.
        Socket live = std::move(client.socket);
        lock.unlock();
        return serveLive_(std::move(live));
    }
    lock.unlock();
    ReplaySession(client.socket, login, storage_, ChannelOf(url), watch_).Run();
    // The entry may stay in the list for a while with its descriptor open, so the client is told
    // of the end here.
    shutdown(client.socket.Get(), SHUT_RDWR);
}

}  // namespace sim
