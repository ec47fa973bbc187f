#pragma once

#include <limits>
#include <string>

#include "camera/http/HttpMessages.h"

namespace sim {

/// A way in which a request goes wrong.
struct Fault {
    enum class Kind { None, Answer, Hang, Close, CutShort, Rewrite };
    static constexpr int kAlways = std::numeric_limits<int>::max();

    Kind kind = Kind::Answer;
    HttpReply reply;
    std::string part;  ///< Of a rewrite: what is replaced, wherever it stands in the body, by `reply.body`.

    /// Served as usual: lets so many requests pass before a fault that is planned after this one.
    static Fault None() { return {Kind::None}; }
    static Fault Answer(HttpReply reply) { return {Kind::Answer, std::move(reply)}; }
    static Fault Status(int status) { return Answer({.status = status, .body = "Request failed\r\n"}); }
    /// Status 200 with a body that is no reply of any camera.
    static Fault Nonsense() { return Answer({.body = std::string("<\xff{=:\0\r\n==\r\n-1.[\x01", 16)}); }
    /// No answer until `ClearFaults`, after which the request is served as usual.
    static Fault Hang() { return {Kind::Hang}; }
    /// The connection is closed without a byte. Clients silently repeat a request whose kept connection dies, so
    /// only the close of a fresh connection counts as one of the fault's times.
    static Fault Close() { return {Kind::Close}; }
    /// The true reply, closed after half of its announced body.
    static Fault CutShort() { return {Kind::CutShort}; }
    /// The true reply, with every `part` of its body turned into `replacement`.
    static Fault Rewrite(std::string part, std::string replacement) {
        return {Kind::Rewrite, {.body = std::move(replacement)}, std::move(part)};
    }
};

}  // namespace sim
