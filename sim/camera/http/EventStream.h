#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "camera/http/HttpMessages.h"

namespace sim {

class Connection;

/// A multipart reply that does not end. It is silent unless pushed to, and what is pushed goes to the clients of
/// that moment. It must outlive the server that serves it.
class EventStream {
public:
    static constexpr std::string_view kBoundaryLine = "--KorvelPalmoro\r\n";
    static constexpr size_t kWhole = std::string::npos;

    /// The reply that makes a request a client of this stream; it starts with the boundary line and `firstPart`.
    HttpReply Open(std::string_view firstPart = {});

    /// Sends a part and the boundary line after it, in HTTP chunks of `pieceSize` bytes.
    void PushPart(std::string_view body, size_t pieceSize = kWhole);
    void PushBytes(std::string_view bytes, size_t pieceSize = kWhole);
    /// Pushes a part that every later client also gets first.
    void SetState(std::string body);
    void RepeatState();
    /// Ends the replies in good order.
    void End();
    /// Cuts the connections.
    void Drop();

    size_t Clients() const;
    /// How many clients there have been.
    size_t Opened() const;

    /// A part's headers and body, and the boundary line that ends it.
    static std::string FormatPart(std::string_view body);

    /// For the server.
    void Attach(const std::shared_ptr<Connection>& connection);

private:
    std::vector<std::shared_ptr<Connection>> Living() const;

    mutable std::recursive_mutex mutex_;
    std::vector<std::weak_ptr<Connection>> clients_;
    std::string state_;
    size_t opened_ = 0;
};

}  // namespace sim
