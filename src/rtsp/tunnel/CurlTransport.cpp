#include "rtsp/tunnel/CurlTransport.h"

#include <optional>
#include <utility>
#include <vector>

#include "common/Base64.h"
#include "common/Text.h"
#include "ipcam/http/CurlEasy.h"
#include "platform/rtsp/Authenticator.h"
#include "platform/rtsp/Interleaving.h"
#include "platform/rtsp/Random.h"
#include "rtsp/tunnel/TunnelChannels.h"
#include "rtsp/tunnel/TunnelRequests.h"

namespace transport {

using namespace KORVELPI;
using namespace ipcam;

namespace {

constexpr long kCurlBufferSize = 120000;
/// More than libcurl hands over in one pass: reached only when nobody calls Perform.
constexpr std::size_t kMaxUndelivered = 16 << 20;
constexpr std::size_t kMaxIdleCapacity = 512 << 10;
/// How long a closed tunnel stands so that its TEARDOWN reaches the camera.
constexpr std::chrono::milliseconds kLingerTime{500};

bool IsRedirect(int status) {
    constexpr int kFound = 302;
    constexpr int kTemporaryRedirect = 307;
    return status == http::kMovedPermanently || status == kFound || status == kTemporaryRedirect;
}

std::vector<std::string_view> ValuesOf(const CRtspOverHttpGetChannel::Headers& headers, const std::string& name) {
    std::vector<std::string_view> values;
    for (auto [entry, end] = headers.equal_range(name); entry != end; ++entry) values.push_back(entry->second);
    return values;
}

/// 0 when the location does not lead to HTTPS.
std::uint16_t SecurePortOf(const std::vector<std::string_view>& locations) {
    if (locations.empty() || !StartsWithIgnoreCase(locations.front(), "https")) return 0;
    ContentStreamUri target;
    const std::uint16_t port = target.ParseStreamAddress(locations.front()) ? target.PortNumber().value_or(0) : 0;
    return port != 0 ? port : kHttpsPort;
}

}  // namespace

/// One pair of requests. Their callbacks run inside libcurl, so they only note what happened, for Perform.
class CurlTransport::Tunnel {
public:
    struct End {
        int code = 0;  ///< 0 when there is no error to report.
        std::string text;
        bool refused = false;
        std::uint16_t redirectPort = 0;
    };

    Tunnel(const KmContentStreamUri& uri, const Options& options, bool verifyPeer)
        : uri_(uri),
          options_(options),
          url_(BuildTunnelUrl(uri, options.secure)),
          cookie_(MakeSessionCookie(Random<Uuid>())),
          authenticator_(uri.userName, uri.password),
          get_(url_, MakeChannel(verifyPeer),
               {.setup = std::bind_front(&Tunnel::PrepareGetRequest, this),
                .response = std::bind_front(&Tunnel::OnGetResponse, this),
                .data = std::bind_front(&Tunnel::OnGetData, this),
                .end = std::bind_front(&Tunnel::OnChannelEnd, this)}),
          post_(url_, MakeChannel(verifyPeer),
                {.setup = std::bind_front(&Tunnel::PreparePostRequest, this),
                 .response = std::bind_front(&Tunnel::OnPostResponse, this),
                 .error = std::bind_front(&Tunnel::OnChannelEnd, this)}) {}

    void Start() { url_.empty() ? FinishTransfer(CURLE_URL_MALFORMAT, "Invalid port") : get_.Start(); }
    CRtspOverHttpPostChannel& Post() { return post_; }
    bool HasNews() const { return !statuses.empty() || !received.empty() || end; }

    /// In the order in which they happen.
    std::vector<EConnectionStatus> statuses;
    std::string received;
    std::optional<End> end;

private:
    std::unique_ptr<IHttpChannel> MakeChannel(bool verifyPeer) const {
        return CreateHttpChannel(kContinuousExChannel, {uri_.userName, uri_.password}, AuthenticationMethod::Any,
                                 verifyPeer);
    }

    void PrepareGetRequest(CURL* easy) {
        const long plainVersion = options_.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1;
        if (!getHeaders_.Get()) {
            getHeaders_.Assign(TunnelGetHeaders(options_, cookie_));
            statusAliases_.Append("RTSP/1.0 200 OK");
        }
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kCurlBufferSize);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, options_.secure ? long{CURL_HTTP_VERSION_2TLS} : plainVersion);
        curl_easy_setopt(easy, CURLOPT_HTTP200ALIASES, statusAliases_.Get());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, getHeaders_.Get());
    }

    // libcurl would first send a Digest POST empty and wait for a challenge, which a tunnel never gives. So it gets
    // no credentials, and we answer the GET's challenge again.
    void PreparePostRequest(CURL* easy, IPostData& body) {
        std::vector<std::string> lines = TunnelPostHeaders(uri_, cookie_);
        const std::string authorization = authenticator_.Authorization("POST", "/" + uri_.UrlPath());
        if (!authorization.empty()) lines.push_back("Authorization: " + authorization);
        body.SetHeaders(lines, 0);  // With a size, libcurl would stop sending on reaching it.
        curl_easy_setopt(easy, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(easy, CURLOPT_PASSWORD, nullptr);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0});
    }

    void OnGetResponse(const ResponseStatus& status, const CRtspOverHttpGetChannel::Headers& headers) {
        if (end) return;
        if (status.code == http::kOk) {
            ready_ = true;
            statuses.push_back(EConnectionStatus::Ready);
        } else if (status.code == http::kUnauthorized) {
            OnChallenge(ValuesOf(headers, "www-authenticate"));
        } else if (const std::uint16_t port =
                       IsRedirect(status.code) ? SecurePortOf(ValuesOf(headers, "location")) : 0) {
            Finish({.code = status.code, .text = status.reason, .redirectPort = port});
        } else {
            const std::string text = "Curl Transport Get Response : " + status.reason;
            if (status.code != 0) return Finish({status.code, text});
            FinishTransfer(CURLE_WEIRD_SERVER_REPLY, text);  // A status line that does not parse.
        }
    }

    void OnChallenge(const std::vector<std::string_view>& challenges) {
        if (!std::exchange(authRetry_, false) || !authenticator_.Accept(challenges, Random<std::uint64_t>())) {
            return Finish({.code = http::kUnauthorized, .text = "Unauthorized", .refused = true});
        }
        authenticator_.Authorization("GET", "/");  // libcurl's answer uses up the nonce's first count.
        statuses.push_back(EConnectionStatus::Challenged);
    }

    void OnGetData(std::string_view bytes) {
        if (received.size() > kMaxUndelivered) FinishTransfer(CURLE_WRITE_ERROR, "The tunnel's data is not being read");
        if (ready_ && !end) received.append(bytes);
    }

    void OnPostResponse(std::string_view line) {
        if (!line.starts_with("HTTP/") && !line.starts_with("RTSP/")) return;
        const int code = ParseResponseStatus(line).code;
        if (code != 0 && code != http::kOk) Finish({code, std::string(Trim(line))});
    }

    /// Whatever status ended a request has been reported from its header already, so the code is the transfer's.
    void OnChannelEnd(int code, std::string_view text) {
        if (code == 0 && !ready_) code = CURLE_GOT_NOTHING;
        if (code == 0) return Finish({});
        FinishTransfer(code, text);
    }

    void FinishTransfer(int code, std::string_view text) { Finish({kTransferErrors + code, std::string(text)}); }

    /// The first end is the cause of any other.
    void Finish(End cause) {
        if (!end) end = std::move(cause);
    }

    const KmContentStreamUri uri_;
    const Options options_;
    const std::string url_;
    const std::string cookie_;
    Authenticator authenticator_;
    bool authRetry_ = true;
    bool ready_ = false;
    CurlHeaderList getHeaders_;
    CurlHeaderList statusAliases_;
    CRtspOverHttpGetChannel get_;
    CRtspOverHttpPostChannel post_;
};

CurlTransport::CurlTransport(const KmContentStreamUri& uri, const Options& options, bool verifyPeer)
    : uri_(uri), options_(options), verifyPeer_(verifyPeer) {}

CurlTransport::~CurlTransport() = default;

void CurlTransport::Connect(ITransportListener& listener) {
    listener_ = &listener;
    if (!tunnel_) {
        tunnel_ = std::make_shared<Tunnel>(uri_, options_, verifyPeer_);
        state_ = EConnectionStatus::Connecting;
    }
    tunnel_->Start();
}

void CurlTransport::ResetTransport() {
    state_ = EConnectionStatus::Idle;
    std::shared_ptr<Tunnel> closed = std::move(tunnel_);
    if (closed && closed->Post().Backlog() > 0) GetCurlRequestExecutor().Linger(std::move(closed), kLingerTime);
}

bool CurlTransport::SendRequest(std::string_view text) {
    return Post(Base64Encode(text), kRequestBacklogLimit);
}

bool CurlTransport::SendInterleaved(std::uint8_t channel, ByteSpan packet) {
    if (!options_.postReceiverReports && !options_.backchannelAudio) return false;
    const auto header = InterleavedHeader(channel, packet.size());
    return Post(Base64Encode(AsText(header)) + Base64Encode(AsText(packet)), kMediaBacklogLimit);
}

bool CurlTransport::Post(std::string text, std::size_t backlogLimit) {
    if (state_ != EConnectionStatus::Ready || !tunnel_ || tunnel_->Post().Backlog() > backlogLimit) return false;
    // What a tunnel that has just ended refuses is lost with it, as on any connection; the report follows.
    tunnel_->Post().Send(std::move(text));
    return true;
}

void CurlTransport::Perform(const DescriptorSet&) {
    if (!tunnel_ || !tunnel_->HasNews()) return;
    // Each report may reset the transport, and then nothing more of this tunnel is told.
    const std::shared_ptr<Tunnel> tunnel = tunnel_;
    for (const EConnectionStatus status : std::exchange(tunnel->statuses, {})) {
        if (tunnel_ == tunnel) ReportStatus(status, EConnectionErrorCode::None);
    }
    if (tunnel_ == tunnel && !tunnel->received.empty()) {
        std::string bytes = std::exchange(tunnel->received, {});
        listener_->OnBytes(AsBytes(bytes));
        // The buffer is used again, unless a burst has left it far larger than the stream needs.
        if (bytes.capacity() <= kMaxIdleCapacity || bytes.size() > bytes.capacity() / 4) {
            bytes.assign(tunnel->received);
            tunnel->received = std::move(bytes);
        }
    }
    if (tunnel_ == tunnel && tunnel->end) ReportEnd(*tunnel);
}

void CurlTransport::ReportStatus(EConnectionStatus status, EConnectionErrorCode error) {
    state_ = status;
    listener_->OnStatus(status, error);
}

void CurlTransport::ReportEnd(const Tunnel& tunnel) {
    const Tunnel::End& end = *tunnel.end;
    tunnel_.reset();
    if (end.redirectPort != 0) {
        redirectPort_ = end.redirectPort;
        options_.secure = true;
    }
    if (end.refused) ReportStatus(EConnectionStatus::Refused, EConnectionErrorCode::Unauthorized);
    if (end.code != 0 && state_ != EConnectionStatus::Idle) listener_->OnError(end.code, end.text);
    if (state_ == EConnectionStatus::Ready) ReportStatus(EConnectionStatus::Lost, EConnectionErrorCode::Closed);
}

}  // namespace transport
