#include "ipcam/http/RequestChannel.h"

#include <chrono>
#include <map>
#include <utility>

#include "common/Text.h"
#include "plugin/host/HostStatus.h"

namespace ipcam {
namespace {

constexpr long kFormBufferSize = 102400;

const std::string& AsString(const std::any& value) {
    return std::any_cast<const std::string&>(value);
}

long AsSeconds(const std::any& value) {
    return std::any_cast<std::chrono::seconds>(value).count();
}

unsigned long ToCurlAuth(AuthenticationMethod method) {
    switch (method) {
    case AuthenticationMethod::Basic:
        return CURLAUTH_BASIC;
    case AuthenticationMethod::Digest:
        return CURLAUTH_DIGEST;
    case AuthenticationMethod::Any:
        return CURLAUTH_ANY;
    default:
        return CURLAUTH_NONE;
    }
}

/// False when the fields describe neither a file nor a value.
bool AddFormPart(curl_mime* form, const std::vector<HttpFormField>& fields) {
    using Kind = HttpFormField::Kind;
    std::map<Kind, std::string> values;
    for (const HttpFormField& field : fields) values[field.kind] = field.value;

    const bool isFile = values.contains(Kind::FileName) && values.contains(Kind::ContentType);
    if (!values.contains(Kind::Name) || !(isFile || values.contains(Kind::Contents))) return false;

    curl_mimepart* const part = curl_mime_addpart(form);
    curl_mime_name(part, values[Kind::Name].c_str());
    if (isFile) {
        curl_mime_filedata(part, values[Kind::FileName].c_str());
        curl_mime_type(part, values[Kind::ContentType].c_str());
    } else {
        curl_mime_data(part, values[Kind::Contents].data(), values[Kind::Contents].size());
    }
    return true;
}

bool IsConnectionLoss(int code) {
    return code == CURLE_GOT_NOTHING || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR ||
           code == CURLE_COULDNT_CONNECT || code == CURLE_SSL_CONNECT_ERROR || code == CURLE_OPERATION_TIMEDOUT;
}

}  // namespace

CurlHttpRequestChannel::CurlHttpRequestChannel(INetworkExecution& execution, bool verifyCertificate)
    : execution_(execution), easy_(verifyCertificate) {}

EOptionResult CurlHttpRequestChannel::SetOption(EChannelOption option, const std::any& value) {
    try {
        const bool known = SetMethodOption(option, value) || SetOtherOption(option, value);
        return known ? EOptionResult::Applied : EOptionResult::Unsupported;
    } catch (const std::bad_any_cast&) {
        return EOptionResult::WrongType;
    }
}

bool CurlHttpRequestChannel::SetMethodOption(EChannelOption option, const std::any& value) {
    switch (option) {
    case EChannelOption::Get:
        UseGet();
        break;
    case EChannelOption::Delete:
        UseGet();
        easy_.Set(CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    case EChannelOption::PutString:
        upload_.Assign(AsString(value));
        UseGet();
        if (!AsString(value).empty()) upload_.ApplyAsPut(easy_.Get());
        break;
    case EChannelOption::PostString:
        UseBody(nullptr, AsString(value));
        break;
    case EChannelOption::PostStringView:
        UseBody(nullptr, std::any_cast<std::string_view>(value));
        break;
    case EChannelOption::PatchString:
        UseBody("PATCH", AsString(value));
        break;
    case EChannelOption::MultiPartPost:
        UseForm(std::any_cast<const HttpMultiPart&>(value));
        break;
    case EChannelOption::DownloadFile:
        file_ = std::any_cast<std::FILE*>(value);
        UseGet();
        if (file_) bodyTarget_ = BodyTarget::File;
        break;
    default:
        return false;
    }
    return true;
}

bool CurlHttpRequestChannel::SetOtherOption(EChannelOption option, const std::any& value) {
    switch (option) {
    case EChannelOption::FreshConnect:
        easy_.Set(CURLOPT_FRESH_CONNECT, long{std::any_cast<EChannelOptionState>(value) == EChannelOptionState::On});
        break;
    case EChannelOption::ForbidReuse:
        easy_.Set(CURLOPT_FORBID_REUSE, std::any_cast<long>(value));
        break;
    case EChannelOption::FollowLocation:
        easy_.Set(CURLOPT_FOLLOWLOCATION, std::any_cast<long>(value));
        break;
    case EChannelOption::ConnectTimeout:
        easy_.Set(CURLOPT_CONNECTTIMEOUT, AsSeconds(value));
        break;
    case EChannelOption::Timeout:
        easy_.Set(CURLOPT_TIMEOUT, AsSeconds(value));
        break;
    case EChannelOption::Username:
        easy_.Set(CURLOPT_USERNAME, AsString(value).c_str());
        break;
    case EChannelOption::Password:
        easy_.Set(CURLOPT_PASSWORD, AsString(value).c_str());
        break;
    case EChannelOption::AuthMethod:
        easy_.Set(CURLOPT_HTTPAUTH, ToCurlAuth(std::any_cast<AuthenticationMethod>(value)));
        break;
    case EChannelOption::BearerToken:
        easy_.Set(CURLOPT_XOAUTH2_BEARER, AsString(value).c_str());
        easy_.Set(CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
        break;
    case EChannelOption::AddHeader:
        if (AsString(value).empty()) return SetOtherOption(EChannelOption::Headers, std::vector<std::string>());
        requestHeaders_.Append(AsString(value));
        break;
    case EChannelOption::Headers:
        requestHeaders_.Assign(std::any_cast<const std::vector<std::string>&>(value));
        easy_.Set(CURLOPT_HTTPHEADER, requestHeaders_.Get());
        break;
    case EChannelOption::ResponseHandler:
        responseHandler_ = std::any_cast<HttpResponseHandler>(value);
        break;
    case EChannelOption::CustomWriteHandler:
        writeHandler_ = std::any_cast<CustomWriteHandler>(value);
        bodyTarget_ = writeHandler_ ? BodyTarget::Handler : BodyTarget::Reply;
        break;
    default:
        return false;
    }
    return true;
}

void CurlHttpRequestChannel::UseGet() {
    bodyTarget_ = BodyTarget::Reply;
    easy_.Set(CURLOPT_CUSTOMREQUEST, nullptr);
    easy_.Set(CURLOPT_UPLOAD, 0L);
    easy_.Set(CURLOPT_HTTPGET, 1L);
}

void CurlHttpRequestChannel::UseBody(const char* customMethod, std::string_view body) {
    UseGet();
    easy_.Set(CURLOPT_CUSTOMREQUEST, customMethod);
    easy_.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (easy_.Set(CURLOPT_COPYPOSTFIELDS, body.empty() ? "" : body.data()) != CURLE_OK) throw std::bad_alloc();
}

void CurlHttpRequestChannel::UseForm(const HttpMultiPart& parts) {
    std::unique_ptr<curl_mime, FreeForm> form(curl_mime_init(easy_.Get()));
    bool filled = false;
    for (const auto& fields : parts) filled |= AddFormPart(form.get(), fields);
    if (!filled) return;

    easy_.Set(CURLOPT_CUSTOMREQUEST, nullptr);
    easy_.Set(CURLOPT_UPLOAD, 0L);
    easy_.Set(CURLOPT_MIMEPOST, form.get());
    easy_.Set(CURLOPT_BUFFERSIZE, kFormBufferSize);
    form_ = std::move(form);
}

void CurlHttpRequestChannel::Send(const std::string& url) {
    const auto self = shared_from_this();
    AbortTransfer();
    exchange_.url = url;
    easy_.BeginRequest();
    easy_.DeliverTo<&CurlHttpRequestChannel::OnHeaderLine, &CurlHttpRequestChannel::OnBody>(this);
    upload_.InstallReader(easy_.Get());
    easy_.Set(CURLOPT_HTTPHEADER, requestHeaders_.Get());
    easy_.Set(CURLOPT_URL, url.c_str());
    inFlight_ = true;
    execution_.ExecuteRequest(self);
}

void CurlHttpRequestChannel::Cancel() {
    const auto self = shared_from_this();  // The transfer or the handler may be the last owner.
    AbortTransfer();
    responseHandler_ = nullptr;
}

void CurlHttpRequestChannel::Reset() {
    const auto self = shared_from_this();
    Cancel();
    bodyTarget_ = BodyTarget::Reply;
    easy_.Reset();
}

void CurlHttpRequestChannel::AbortTransfer() {
    if (!std::exchange(inFlight_, false)) return;
    execution_.CancelRequest(*this);
    exchange_ = {};
    easy_.LeaveCancelledTransfer();
}

bool CurlHttpRequestChannel::OnComplete(const std::any& result) {
    // The handler usually sends the next request, so this one's state leaves the channel before it runs.
    inFlight_ = false;
    Exchange exchange = std::exchange(exchange_, {});
    if (std::string address = easy_.Info(CURLINFO_LOCAL_IP); !address.empty()) localAddress_ = std::move(address);
    const HttpResponseHandler handler = responseHandler_;
    if (!handler) return false;

    HttpResponseData response;
    response.requestUrl = std::move(exchange.url);
    if (result.type() == typeid(RequestRefused)) {
        response.effectiveUrl = response.requestUrl;
        response.hostStatus = HostStatus::GenericError;
        response.connectionStatus = EConnectionStatus::Closed;
        return handler(response);
    }

    long status = 0;
    curl_easy_getinfo(easy_.Get(), CURLINFO_RESPONSE_CODE, &status);
    response.curlCode = std::any_cast<CURLcode>(result);
    // When the answer to a login challenge gets no reply, libcurl keeps the challenge's status. That is no refusal.
    if (status == http::kUnauthorized && IsConnectionLoss(response.curlCode)) status = 0;
    response.httpStatus = static_cast<int>(status);
    response.hostStatus = HostStatus::FromTransportResult(response.curlCode);
    response.connectionStatus = ConnectionStatusFromCurl(response.curlCode);
    response.effectiveUrl = easy_.Info(CURLINFO_EFFECTIVE_URL);
    response.headers = std::move(exchange.headers);
    response.body = exchange.body;
    response.errorText = easy_.ErrorText();
    return handler(response);
}

bool CurlHttpRequestChannel::OnHeaderLine(std::string_view line) {
    exchange_.headerBytes += line.size();
    if (exchange_.headerBytes > kMaxReplyHeaders) return false;

    const std::size_t end = line.find("\r\n");
    if (end == std::string_view::npos || KORVELPI::Contains(line, "HTTP/")) return true;
    line = line.substr(0, end);
    constexpr std::string_view kSeparator = ": ";
    if (const std::size_t nameEnd = line.find(kSeparator); nameEnd != std::string_view::npos) {
        exchange_.headers.emplace_back(line.substr(0, nameEnd), line.substr(nameEnd + kSeparator.size()));
    }
    return true;
}

bool CurlHttpRequestChannel::OnBody(std::string_view bytes) {
    if (bodyTarget_ == BodyTarget::Reply) return AppendToReply(exchange_.body, bytes);
    if (bodyTarget_ == BodyTarget::File) return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    const CustomWriteHandler handler = writeHandler_;  // It may replace itself.
    handler(bytes);
    return true;
}

}  // namespace ipcam
