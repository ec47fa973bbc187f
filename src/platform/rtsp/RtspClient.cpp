/*
 * Holds an RTSP dialogue over a transport that the client owns. Commands pass through Submit into
 * pending_, and Transmit writes them at once or when OnStatus reports the connection ready.
 * Received bytes enter at OnBytes, which gives media packets to the session and replies to
 * OnReply; that finds the request, repeats it if a challenge or a refused option calls for it,
 * notes what the reply taught and calls the handler. A handler may let go of the client, so
 * closed_ stops further work and deletion waits until Perform returns.
 */
#include "platform/rtsp/RtspClient.h"

#include <fmt/core.h>

#include <algorithm>

#include "common/Text.h"
#include "common/Times.h"
#include "platform/rtsp/Authenticator.h"
#include "platform/rtsp/Interleaving.h"
#include "platform/rtsp/Random.h"
#include "platform/rtsp/rtp/MediaClock.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr int kFirstSuccess = 200;
// Redirects count as failures too: a 302 reaches the handler with its code and reason.
constexpr int kFirstFailure = 300;
constexpr int kUnauthorized = 401;
constexpr int kOptionNotSupported = 551;
/// Some cameras never answer keep-alives.
constexpr std::size_t kMaxPending = 16;
/// A refusal is final unless it calls the nonce stale, and then at this count.
constexpr int kMaxChallenges = 3;

constexpr std::string_view kOptions = "OPTIONS";
constexpr std::string_view kDescribe = "DESCRIBE";
constexpr std::string_view kSetup = "SETUP";
constexpr std::string_view kPlay = "PLAY";
constexpr std::string_view kTeardown = "TEARDOWN";

// An empty value gives no line at all, so Transmit can add Session or Authorization without
// checking whether there is one yet.
std::string HeaderLine(std::string_view name, std::string_view value) {
    return value.empty() ? std::string() : fmt::format("{}: {}\r\n", name, value);
}

// Without a start the range is the live "npt=0.000-" and an end is ignored. With a start but no
// end the clock range stays open. Scale and Speed are left out at 1; a scale of 2 gives "Scale:
// 2.000".
std::string PlayHeaders(const PlayParameters& play) {
    std::string range = "npt=0.000-";
    if (play.start) {
        range = "clock=" + FormatPlayRangeTime(*play.start) + "-" + (play.end ? FormatPlayRangeTime(*play.end) : "");
    }
    std::string headers = HeaderLine("Range", range);
    if (play.scale != 1) headers += HeaderLine("Scale", fmt::format("{:.3f}", play.scale));
    if (play.speed != 1) headers += HeaderLine("Speed", fmt::format("{:.3f}", play.speed));
    if (!play.rateControl) headers += HeaderLine("Rate-Control", "no");
    if (play.immediate) headers += HeaderLine("Immediate", "yes");
    return headers;
}

}  // namespace

// A command from Submit until its reply. It keeps all that Transmit needs to write it again under
// a new number.
struct TransportRTSPClient::Request {
    // Refers to string literals, which outlive the request.
    std::string_view method;
    std::string url;
    std::string headers;
    ResponseHandler handler;
    MediaSubsession* subsession = nullptr;  ///< For SETUP.
    // Adds "Require: onvif-replay".
    bool replay = false;

    std::uint32_t sequence = 0;  ///< 0 until it is sent.
    // Challenges accepted so far for this request; ShouldRepeat limits them.
    int challenges = 0;
    // Whether the latest writing asked for the backchannel. The client's own flag may have been
    // cleared since by another reply.
    bool requiredBackchannel = false;
    // Allows one new connection per request, so a camera that keeps hanging up cannot cause an
    // endless loop.
    bool reconnected = false;
};

TransportRTSPClient::Handle TransportRTSPClient::Create(std::unique_ptr<ITransport> transport, const Options& options,
                                                        Callbacks callbacks) {
    return Handle(new TransportRTSPClient(std::move(transport), options, std::move(callbacks)));
}

TransportRTSPClient::TransportRTSPClient(std::unique_ptr<ITransport> transport, const Options& options,
                                         Callbacks callbacks)
    : transport_(std::move(transport)),
      incoming_(std::make_unique<RtpDeInterleave>()),
      authenticator_(
          std::make_unique<Authenticator>(transport_->GetStreamUri().userName, transport_->GetStreamUri().password)),
      callbacks_(std::move(callbacks)),
      userAgent_(options.userAgent),
      url_(transport_->GetStreamUri().BuildRequestUrl()),
      baseUrl_(url_),
      requireBackchannel_(options.backchannelAudio) {}

TransportRTSPClient::~TransportRTSPClient() = default;

void TransportRTSPClient::Closer::operator()(TransportRTSPClient* client) const noexcept {
    // Sets closed_, by which Perform knows on its way out that it has to delete the client.
    client->Close();
    if (!client->performing_) delete client;  // Otherwise Perform does, on its way out.
}

void TransportRTSPClient::Close() noexcept {
    // Comes first, so that nothing the calls below set off reaches the owner's callbacks.
    closed_ = true;
    if (session_) session_->Close();
    try {
        if (!teardownSent_) SendTeardownCommand();
        transport_->ResetTransport();
    } catch (const std::exception&) {
        // Out of memory: the destructor still closes the connection, which ends the session too.
    }
}

TransportMediaSession* TransportRTSPClient::CreateMediaSession(std::string_view sdp) {
    SessionDescription description = ParseSdp(sdp);
    if (session_ || description.media.empty()) return nullptr;
    // Takes the base URL as it is now. OnReply notes it before it calls the handler of DESCRIBE,
    // so that handler can already make the session.
    session_ = std::make_unique<TransportMediaSession>(std::move(description), baseUrl_, *transport_);
    return session_.get();
}

bool TransportRTSPClient::SendOptionsCommand(ResponseHandler handler) {
    return Submit({.method = kOptions, .url = session_ ? session_->url_ : url_, .handler = std::move(handler)});
}

bool TransportRTSPClient::SendDescribeCommand(ResponseHandler handler) {
    return Submit({.method = kDescribe,
                   .url = url_,
                   .headers = HeaderLine("Accept", "application/sdp"),
                   .handler = std::move(handler)});
}

bool TransportRTSPClient::SendSetupCommand(MediaSubsession& subsession, ResponseHandler handler, bool rateControl) {
    if (!session_) return false;
    // An empty text means that there is nothing to ask for, and no SETUP is sent. The subsession
    // is kept by pointer and must still exist when the reply comes.
    const std::string requested = session_->RequestedTransport(subsession);
    return !requested.empty() && Submit({.method = kSetup,
                                         .url = session_->UrlOf(subsession),
                                         .headers = HeaderLine("Transport", requested),
                                         .handler = std::move(handler),
                                         .subsession = &subsession,
                                         .replay = !rateControl});
}

bool TransportRTSPClient::SendPlayCommand(const PlayParameters& parameters, ResponseHandler handler) {
    return session_ && Submit({.method = kPlay,
                               .url = session_->url_,
                               .headers = PlayHeaders(parameters),
                               .handler = std::move(handler),
                               .replay = parameters.start || !parameters.rateControl});
}

bool TransportRTSPClient::SendTeardownCommand(ResponseHandler handler) {
    // Without a session id no SETUP has succeeded, so the server has nothing to tear down.
    if (!session_ || sessionId_.empty()) return false;
    session_->playing_ = false;
    // Also keeps Close from sending a second TEARDOWN, and a late reply to PLAY from marking the
    // session as playing again.
    teardownSent_ = Submit({.method = kTeardown, .url = session_->url_, .handler = std::move(handler)});
    return teardownSent_;
}

bool TransportRTSPClient::SendGetParameterCommand(ResponseHandler handler) {
    return session_ && Submit({.method = "GET_PARAMETER", .url = session_->url_, .handler = std::move(handler)});
}

bool TransportRTSPClient::SendSetParameterCommand(ResponseHandler handler) {
    return session_ && Submit({.method = "SET_PARAMETER", .url = session_->url_, .handler = std::move(handler)});
}

// Writes the request now if the connection is ready, else leaves it in the queue for OnStatus.
bool TransportRTSPClient::Submit(Request request) {
    if (over_) return false;
    // With 16 waiting, the oldest request without a handler makes room, such as an unanswered
    // keep-alive. When all have handlers, the oldest goes.
    if (pending_.size() == kMaxPending) {
        const auto unheeded = std::ranges::find_if(pending_, [](const Request& old) { return !old.handler; });
        pending_.erase(unheeded != pending_.end() ? unheeded : pending_.begin());
    }
    // Read before Connect: the command that opens the connection is only queued here, and OnStatus
    // writes it later.
    const EConnectionStatus state = transport_->GetConnectionState();
    if (state == EConnectionStatus::Idle) transport_->Connect(*this);
    // A request that could not be written is not queued, so false really means that its handler
    // stays uncalled.
    if (state == EConnectionStatus::Ready && !Transmit(request)) return false;
    pending_.push_back(std::move(request));
    return true;
}

bool TransportRTSPClient::Transmit(Request& request) {
    // Each writing takes a new number, starting at 1. A late reply to the earlier writing then no
    // longer matches the request.
    request.sequence = ++lastSequence_;
    request.requiredBackchannel =
        requireBackchannel_ && (request.method == kDescribe || request.method == kSetup || request.method == kPlay);

    std::string text = fmt::format("{} {} RTSP/1.0\r\nCSeq: {}\r\n", request.method, request.url, request.sequence);
    // Worked out anew for each writing, since a challenge may have come in between and the result
    // depends on method and URL.
    text += HeaderLine("Authorization", authenticator_->Authorization(request.method, request.url));
    text += HeaderLine("User-Agent", userAgent_);
    text += HeaderLine("Session", sessionId_);
    if (request.requiredBackchannel) text += HeaderLine("Require", "www.onvif.org/ver20/backchannel");
    if (request.replay) text += HeaderLine("Require", "onvif-replay");
    // Each header line brings its own line end, so this last one forms the empty line that closes
    // the request. No request has a body.
    return transport_->SendRequest(text.append(request.headers).append("\r\n"));
}

void TransportRTSPClient::FdSet(DescriptorSet& descriptors) const {
    transport_->FdSet(descriptors);
    // The flag is set after a successful SETUP and so implies that there is a session.
    if (sessionNeedsPasses_) session_->FdSet(descriptors);
}

void TransportRTSPClient::Perform(const DescriptorSet& descriptors) {
    // Runs on every way out, exceptions included, and deletes a client that was let go of during
    // the pass. Nothing may touch the client after it.
    struct Scope {
        TransportRTSPClient* client;
        ~Scope() {
            client->performing_ = false;
            if (client->closed_) delete client;
        }
    };
    performing_ = true;
    const Scope scope{this};
    transport_->Perform(descriptors);
    // The client and its session still exist here, even if a callback in the line above let go of
    // the client.
    if (sessionNeedsPasses_) session_->Perform(descriptors);
}

void TransportRTSPClient::OnBytes(ByteSpan bytes) {
    // Read once, so the packets that arrived together share one arrival time.
    const Moment now = Moment::Now();
    incoming_->Push(bytes);
    // Asked again after each item, because a reply's handler may have let go of the client.
    while (!closed_) {
        const std::optional<RtpDeInterleave::Item> item = incoming_->Pull();
        if (!item) return;
        if (const auto* frame = std::get_if<InterleavedFrame>(&*item)) {
            // Packets that come before there is a session are dropped.
            if (session_) session_->OnInterleaved(frame->channel, frame->packet, now);
        } else {
            OnReply(std::get<RtspReply>(*item));
        }
    }
}

void TransportRTSPClient::OnReply(const RtspReply& reply) {
    // A 1xx reply is provisional: the request stays queued for its final one.
    if (reply.code < kFirstSuccess) return;
    // Replies come in order, so one without CSeq is for the oldest request.
    const std::optional<std::int64_t> sequence = ParseLeadingInt64(reply.Header("CSeq"));
    const auto found = sequence ? std::ranges::find(pending_, *sequence, &Request::sequence) : pending_.begin();
    // Covers both a number that matches nothing and an empty queue.
    if (found == pending_.end()) return;
    // Taken out of the queue before the handler runs, as the handler may send commands and thereby
    // change pending_.
    Request request = std::move(*found);
    pending_.erase(found);

    // A repeat goes to the back, which keeps the queue in the order of sending. If it cannot be
    // written, the handler gets the refusal itself.
    if (ShouldRepeat(request, reply) && Transmit(request)) {
        pending_.push_back(std::move(request));
        return;
    }
    const bool success = reply.code < kFirstFailure;
    // Comes before the handler, so a PLAY sent from the handler of SETUP already carries the
    // session id.
    if (success) NoteSuccess(request, reply);
    if (!request.handler) return;
    if (success) {
        request.handler(0, std::string(request.method == kOptions ? reply.Header("Public") : reply.body));
    } else {
        // Trimmed for a reply without a reason, which would otherwise read "404 " with a blank at
        // the end.
        request.handler(reply.code, std::string(Trim(fmt::format("{} {}", reply.code, reply.reason))));
    }
}

bool TransportRTSPClient::ShouldRepeat(Request& request, const RtspReply& reply) {
    // Applies when this very request asked for the backchannel. Later requests then leave it out
    // as well, and the challenge count starts again for the changed request.
    if (reply.code == kOptionNotSupported && request.requiredBackchannel) {
        requireBackchannel_ = false;
        request.challenges = 0;
        return true;
    }
    if (reply.code != kUnauthorized) return false;
    if (!authenticator_->Accept(reply.Headers("WWW-Authenticate"), Random<std::uint64_t>())) return false;
    // The first challenge is answered. A second one makes the count 2, above the limit of 1, so
    // the handler gets the 401, unless the nonce was stale: then the second and third are answered
    // too, and the fourth is final.
    return ++request.challenges <= (authenticator_->IsStale() ? kMaxChallenges : 1);
}

void TransportRTSPClient::NoteSuccess(const Request& request, const RtspReply& reply) {
    if (request.method == kOptions) {
        // Once listed it stays listed, even if a later reply to OPTIONS lacks it.
        getParameterListed_ = getParameterListed_ || Contains(reply.Header("Public"), "GET_PARAMETER");
    } else if (request.method == kDescribe) {
        std::string_view base = reply.Header("Content-Base");
        if (base.empty()) base = reply.Header("Content-Location");
        // A relative base is not usable on its own, so the request's URL takes its place.
        baseUrl_ = Contains(base, "://") ? base : url_;
    } else if (request.method == kSetup) {
        // Later replies often repeat the session without its timeout.
        if (sessionId_.empty()) {
            SessionHeader header = SessionHeader::Parse(reply.Header("Session"));
            sessionId_ = std::move(header.id);
            sessionTimeout_ = header.timeout;
        }
        // Both pointers are set here: SendSetupCommand alone makes SETUP requests, and it needs a
        // session and a subsession.
        session_->AcceptTransport(*request.subsession, reply.Header("Transport"));
        // Copied after AcceptTransport, so that it holds whatever that call left in the session.
        sessionNeedsPasses_ = session_->needsPasses_;
    } else if (request.method == kPlay) {
        // The reply to PLAY may arrive after a TEARDOWN has been sent, and must not revive the
        // session then.
        session_->playing_ = !teardownSent_;
    }
}

void TransportRTSPClient::OnStatus(EConnectionStatus status, EConnectionErrorCode error) {
    if (closed_) return;
    if (status == EConnectionStatus::Ready) {
        // Writes the waiting requests in their order. After a reconnection this also writes the
        // challenged one again, with a new number.
        for (Request& request : pending_) Transmit(request);
    } else if (status == EConnectionStatus::Lost || status == EConnectionStatus::Refused) {
        // Some cameras hang up after a challenge and expect its answer on a new connection.
        Request* answer = !session_ && pending_.size() == 1 ? &pending_.front() : nullptr;
        // Limited to a sole request before there is a session: nothing else is lost by starting
        // over.
        if (status == EConnectionStatus::Lost && answer && answer->challenges > 0 && !answer->reconnected) {
            answer->reconnected = true;
            *incoming_ = {};
            // The owner is not told of this loss. The request stays queued until the new
            // connection is ready.
            return transport_->Connect(*this);
        }
        // From here on Submit refuses commands. The queued handlers are dropped uncalled, and the
        // owner learns of the end through onStatus.
        over_ = true;
        pending_.clear();
    }
    if (callbacks_.onStatus) callbacks_.onStatus(status, error);
}

void TransportRTSPClient::OnError(int code, const std::string& text) {
    if (!closed_ && callbacks_.onError) callbacks_.onError(code, text);
}

void TransportRTSPClient::OnConnectFailed(int code, const std::string& text) {
    over_ = true;
    // Empties the queue before calling out, and asks closed_ for each request, since one handler
    // may let go of the client while others still wait.
    for (const Request& request : std::exchange(pending_, {})) {
        if (!closed_ && request.handler) request.handler(code, text);
    }
}

}  // namespace transport
