#pragma once

#include <memory>
#include <vector>

#include "rimvault/download/IDownloadChannel.h"
#include "rimvault/download/IMediaDataSink.h"
#include "rtsp/IErrorStatus.h"

namespace KORVELPI {

namespace detail {
class CRtsp;
}

/// Downloads one stretch of a recording over RTSP into a sink. The device makes one for each stretch and runs its
/// session; the storage protocol sets its options and sends it the path. Read thread only.
class CLive555DownloadChannel final : public ipcam::IDownloadChannel, public ipcam::IErrorStatus {
public:
    /// Only a track with the codec of the first stream is taken.
    CLive555DownloadChannel(std::unique_ptr<ipcam::IMediaDataSink> sink,
                            const std::vector<ipcam::SMediaStreamInfo>& streams);
    ~CLive555DownloadChannel() override;

    std::any GetHandle() override;
    bool OnComplete(const std::any& /*result*/) override { return true; }
    ipcam::EOptionResult SetOption(ipcam::EChannelOption option, const std::any& value) override;
    void Send(const std::string& path) override;
    void Cancel() override {}
    void Reset() override {}
    std::string GetLocalAddress() const override { return "0.0.0.0"; }
    void SetDataCallback(Completion completion) override;
    std::optional<ipcam::SPieceStart> NextPieceStart() const override;

    void OnTransportError(int code, const std::string& text) override;
    void OnTransportSelected(std::uint32_t /*deviceIndex*/, transport::ETransportKind /*kind*/) override {}

private:
    const std::unique_ptr<detail::CRtsp> session_;
};

}  // namespace KORVELPI
