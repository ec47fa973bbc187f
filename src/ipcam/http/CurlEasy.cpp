#include "ipcam/http/CurlEasy.h"

#include <fcntl.h>

#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "plugin/host/Log.h"

namespace ipcam {
namespace {

constexpr std::chrono::seconds kNonceLifetime{5};

int CloseOnExec(void*, curl_socket_t socket, curlsocktype) noexcept {
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    return CURL_SOCKOPT_OK;
}

}  // namespace

void CurlHeaderList::Append(const std::string& line) {
    curl_slist* const head = curl_slist_append(list_.get(), line.c_str());
    if (!list_) list_.reset(head);
}

void CurlHeaderList::Assign(std::span<const std::string> lines) {
    list_.reset();
    for (const std::string& line : lines) Append(line);
}

void UploadText::ApplyAsPut(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text_.size()));
    InstallReader(easy);
}

void UploadText::InstallReader(CURL* easy) {
    position_ = 0;
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Read);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    // A login challenge makes libcurl send the body a second time.
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Seek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
}

std::size_t UploadText::Read(char* buffer, std::size_t size, std::size_t count, void* self) noexcept {
    auto& upload = *static_cast<UploadText*>(self);
    if (upload.position_ >= upload.text_.size()) return 0;
    const std::size_t copied = upload.text_.copy(buffer, size * count, upload.position_);
    upload.position_ += copied;
    return copied;
}

int UploadText::Seek(void* self, curl_off_t offset, int origin) noexcept {
    if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
    static_cast<UploadText*>(self)->position_ = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

CurlEasy::CurlEasy(bool verifyCertificate) : verifyCertificate_(verifyCertificate) {
    Reset();
}

CurlEasy::~CurlEasy() {
    Replace(nullptr);
}

void CurlEasy::Reset() {
    Replace(MakeEasyHandle());
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_FOLLOWLOCATION, 0L);
    Set(CURLOPT_PROTOCOLS_STR, "http,https");
    Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    Set(CURLOPT_SSL_VERIFYPEER, verifyCertificate_ ? 1L : 0L);
    Set(CURLOPT_SSL_VERIFYHOST, verifyCertificate_ ? 2L : 0L);
    Set(CURLOPT_SOCKOPTFUNCTION, &CloseOnExec);
}

void CurlEasy::LeaveCancelledTransfer() {
    if (handle_.use_count() > 1) ReplaceByCopy();
}

void CurlEasy::BeginRequest() {
    const KORVELPI::SteadyTime now = KORVELPI::Clock::Steady();
    const auto previous = std::exchange(lastRequest_, now);
    if (previous && now - *previous > kNonceLifetime) ReplaceByCopy();
}

void CurlEasy::ReplaceByCopy() {
    EasyHandle copy(curl_easy_duphandle(Get()), curl_easy_cleanup);
    if (!copy) throw std::bad_alloc();
    Replace(std::move(copy));
}

std::string CurlEasy::Info(CURLINFO what) const {
    const char* text = nullptr;
    return curl_easy_getinfo(Get(), what, &text) == CURLE_OK && text ? text : "";
}

void CurlEasy::LogCurrentException() noexcept {
    const auto log = [](const char* text) {
        ipPlugin::Log(LogLevel::Error, "Error '%s' processing HTTP response.", text);
    };
    try {
        throw;
    } catch (const std::exception& error) {
        log(error.what());
    } catch (...) {
        log("unknown exception");
    }
}

void CurlEasy::Replace(EasyHandle handle) {
    // The executor may keep the old handle until libcurl has returned; it must not point into the channel by then.
    if (handle_) {
        Set(CURLOPT_ERRORBUFFER, nullptr);
        Set(CURLOPT_HTTPHEADER, nullptr);
        Set(CURLOPT_SEEKFUNCTION, nullptr);
    }
    handle_ = std::move(handle);
    error_.front() = '\0';
    if (handle_) Set(CURLOPT_ERRORBUFFER, error_.data());
}

bool IsStatusLine(std::string_view line) {
    return line.starts_with("HTTP/") && line.size() >= std::string_view("HTTP/1.1 200\r\n").size();
}

bool AppendToReply(std::string& body, std::string_view bytes) {
    if (bytes.size() > kMaxReplyBody - body.size()) return false;
    body.append(bytes);
    return true;
}

}  // namespace ipcam
