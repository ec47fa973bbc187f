#include "ipcam/http/RequestData.h"

#include <utility>

#include "ipcam/http/CurlEasy.h"

namespace ipcam {
namespace {

/// Without a read function of ours libcurl would read the host's standard input.
std::size_t ReadNothing(char*, std::size_t, std::size_t, void*) noexcept {
    return 0;
}

void ApplyHeadersIfAny(CURL* easy, const CurlHeaderList& headers) {
    if (headers.Get()) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.Get());
}

class CCurlGetData final : public IGetData {
public:
    void AddHeaders(const HttpHeaderList& headers) override {
        for (const auto& [name, value] : headers) headers_.Append(name + ": " + value);
    }

    void Apply(CURL* easy) const { ApplyHeadersIfAny(easy, headers_); }

private:
    CurlHeaderList headers_;
};

class CCurlPutData final : public IPutData {
public:
    void SetData(std::string text) override { body_.Assign(std::move(text)); }
    void SetHeaders(const std::vector<std::string>& lines) override {
        if (!lines.empty()) headers_.Assign(lines);
    }

    void Apply(CURL* easy) {
        body_.ApplyAsPut(easy);
        ApplyHeadersIfAny(easy, headers_);
    }

private:
    UploadText body_;
    CurlHeaderList headers_;
};

class CCurlPostData final : public IPostData {
public:
    void SetHeaders(const std::vector<std::string>& lines, std::uint32_t contentLength) override {
        if (!lines.empty()) headers_.Assign(lines);
        contentLength_ = contentLength;
    }
    void SetReadFunction(curl_read_callback read, void* userData) override {
        read_ = read;
        readData_ = userData;
    }
    void SetSeekFunction(curl_seek_callback seek, void* userData) override {
        seek_ = seek;
        seekData_ = userData;
    }

    void Apply(CURL* easy) const {
        constexpr curl_off_t kUnknownLength = -1;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, read_ ? read_ : &ReadNothing);
        curl_easy_setopt(easy, CURLOPT_READDATA, readData_);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, seek_);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, seekData_);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, contentLength_ != 0 ? contentLength_ : kUnknownLength);
        ApplyHeadersIfAny(easy, headers_);
    }

private:
    CurlHeaderList headers_;
    std::uint32_t contentLength_ = 0;
    curl_read_callback read_ = nullptr;
    void* readData_ = nullptr;
    curl_seek_callback seek_ = nullptr;
    void* seekData_ = nullptr;
};

class CCurlHttpHeaders final : public IHttpHeaders {
public:
    CCurlHttpHeaders(CurlEasy& easy, const std::vector<std::string>& lines) : easy_(easy) { headers_.Assign(lines); }

    void Apply() override { easy_.Set(CURLOPT_HTTPHEADER, headers_.Get()); }

private:
    CurlEasy& easy_;
    CurlHeaderList headers_;
};

}  // namespace

std::shared_ptr<IGetData> MakeCurlGetData() {
    return std::make_shared<CCurlGetData>();
}

std::shared_ptr<IPutData> MakeCurlPutData() {
    return std::make_shared<CCurlPutData>();
}

std::shared_ptr<IPostData> MakeCurlPostData() {
    return std::make_shared<CCurlPostData>();
}

std::shared_ptr<IHttpHeaders> MakeCurlHeaders(CurlEasy& easy, const std::vector<std::string>& lines) {
    return std::make_shared<CCurlHttpHeaders>(easy, lines);
}

void ApplyGet(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
}

void ApplyGetData(CURL* easy, const IGetData& data) {
    ApplyGet(easy);
    if (const auto* get = dynamic_cast<const CCurlGetData*>(&data)) get->Apply(easy);
}

void ApplyDelete(CURL* easy) {
    ApplyGet(easy);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
}

void ApplyPutData(CURL* easy, IPutData& data) {
    if (auto* put = dynamic_cast<CCurlPutData*>(&data)) put->Apply(easy);
}

void ApplyPostText(CURL* easy, const SPostText& request) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.text.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.text.c_str());
    if (request.headers) request.headers->Apply();
}

void ApplyPostUpload(CURL* easy, const IPostData& data) {
    const auto* post = dynamic_cast<const CCurlPostData*>(&data);
    if (!post) return;
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    post->Apply(easy);
}

void ApplyPostData(CURL* easy, const IPostData& data) {
    if (const auto* post = dynamic_cast<const CCurlPostData*>(&data)) post->Apply(easy);
}

}  // namespace ipcam
