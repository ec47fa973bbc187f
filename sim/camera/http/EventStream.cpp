/*
 * Formats multipart text and offers it to the attached connections, whose handlers fetch it with
 * Connection::Take. The reply from Open points back to this stream, and Attach adds the connection
 * to the clients. These are held weakly, so the stream does not keep a finished connection alive.
 */
#include "camera/http/EventStream.h"

#include <fmt/core.h>

#include "camera/http/Connection.h"

namespace sim {

HttpReply EventStream::Open(std::string_view firstPart) {
    return {.body = std::string(kBoundaryLine) + (firstPart.empty() ? "" : FormatPart(firstPart)),
            .contentType = "multipart/x-mixed-replace; boundary=KorvelPalmoro",
            .stream = this};
}

std::string EventStream::FormatPart(std::string_view body) {
    return fmt::format("Content-Type: text/plain\r\n\r\n{}{}", body, kBoundaryLine);
}

void EventStream::PushPart(std::string_view body, size_t pieceSize) {
    PushBytes(FormatPart(body), pieceSize);
}

void EventStream::PushBytes(std::string_view bytes, size_t pieceSize) {
    for (const auto& client : Living()) {
        // Ten bytes in pieces of 4 go out as 4, 4 and 2. With kWhole the first step already passes
        // the end. Empty input offers nothing, and `pieceSize` must be above 0 for the loop to
        // advance.
        for (size_t at = 0; at < bytes.size(); at += pieceSize) client->Offer(std::string(bytes.substr(at, pieceSize)));
    }
}

void EventStream::SetState(std::string body) {
    const std::lock_guard lock(mutex_);
    state_ = std::move(body);
    // The mutex is recursive because this call locks it again. Holding it throughout keeps Attach
    // from coming between, which would give a new client the same state twice.
    RepeatState();
}

void EventStream::RepeatState() {
    const std::lock_guard lock(mutex_);
    if (!state_.empty()) PushPart(state_);
}

void EventStream::End() {
    // An empty piece marks the end, and queues behind what was pushed before.
    for (const auto& client : Living()) client->Offer({});
    const std::lock_guard lock(mutex_);
    clients_.clear();
}

void EventStream::Drop() {
    for (const auto& client : Living()) client->Close();
}

size_t EventStream::Clients() const {
    return Living().size();
}

size_t EventStream::Opened() const {
    const std::lock_guard lock(mutex_);
    return opened_;
}

void EventStream::Attach(const std::shared_ptr<Connection>& connection) {
    const std::lock_guard lock(mutex_);
    // Expired clients are removed only here and in End; `opened_` still counts them.
    std::erase_if(clients_, [](const auto& client) { return client.expired(); });
    clients_.push_back(connection);
    ++opened_;
    if (!state_.empty()) connection->Offer(FormatPart(state_));
}

std::vector<std::shared_ptr<Connection>> EventStream::Living() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Connection>> living;
    for (const auto& client : clients_) {
        // The shared pointers keep the connections alive for the caller after the lock is
        // released.
        if (auto connection = client.lock(); connection && !connection->IsClosed()) living.push_back(connection);
    }
    return living;
}

}  // namespace sim
