/// Request bodies and headers for an IHttpChannel, and the functions that apply them inside a setup function.
/// Whoever applies one keeps it alive until the request has ended.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ipcam/http/HttpResponse.h"

namespace ipcam {

class CurlEasy;

class IGetData {
public:
    virtual ~IGetData() = default;
    virtual void AddHeaders(const HttpHeaderList& headers) = 0;
};

class IPutData {
public:
    virtual ~IPutData() = default;
    virtual void SetData(std::string text) = 0;
    /// An empty list leaves the headers as they are.
    virtual void SetHeaders(const std::vector<std::string>& lines) = 0;
};

class IPostData {
public:
    virtual ~IPostData() = default;
    /// An empty list leaves the headers as they are. A length of 0 declares none to libcurl.
    virtual void SetHeaders(const std::vector<std::string>& lines, std::uint32_t contentLength) = 0;
    /// libcurl calls these two directly, so they must not throw.
    virtual void SetReadFunction(curl_read_callback read, void* userData) = 0;
    virtual void SetSeekFunction(curl_seek_callback seek, void* userData) = 0;
};

/// Header lines for the channel that made them, which must outlive any call of Apply.
class IHttpHeaders {
public:
    virtual ~IHttpHeaders() = default;
    virtual void Apply() = 0;
};

struct SPostText {
    std::string text;
    std::shared_ptr<IHttpHeaders> headers;
};

std::shared_ptr<IGetData> MakeCurlGetData();
std::shared_ptr<IPutData> MakeCurlPutData();
std::shared_ptr<IPostData> MakeCurlPostData();
std::shared_ptr<IHttpHeaders> MakeCurlHeaders(CurlEasy& easy, const std::vector<std::string>& lines);

void ApplyGet(CURL* easy);
void ApplyGetData(CURL* easy, const IGetData& data);
void ApplyDelete(CURL* easy);
void ApplyPutData(CURL* easy, IPutData& data);
void ApplyPostText(CURL* easy, const SPostText& request);
void ApplyPostUpload(CURL* easy, const IPostData& data);
void ApplyPostData(CURL* easy, const IPostData& data);

}  // namespace ipcam
