#include "rimvault/download/DownloadChannel.h"

#include <utility>

#include "plugin/host/Log.h"
#include "rimvault/download/ReplaySession.h"

namespace KORVELPI {

using ipcam::EChannelOption;
using ipcam::EOptionResult;

CLive555DownloadChannel::CLive555DownloadChannel(std::unique_ptr<ipcam::IMediaDataSink> sink,
                                                 const std::vector<ipcam::SMediaStreamInfo>& streams)
    : session_(std::make_unique<detail::CRtsp>(std::move(sink), streams, *this)) {}

CLive555DownloadChannel::~CLive555DownloadChannel() = default;

std::any CLive555DownloadChannel::GetHandle() {
    return static_cast<OstraRtspCommandHandler*>(session_.get());
}

EOptionResult CLive555DownloadChannel::SetOption(EChannelOption option, const std::any& value) try {
    switch (option) {
    case EChannelOption::Username:
        session_->Uri().userName = std::any_cast<std::string>(value);
        break;
    case EChannelOption::Password:
        session_->Uri().password = std::any_cast<std::string>(value);
        break;
    case EChannelOption::Host:
        session_->Uri().host = std::any_cast<std::string>(value);
        break;
    case EChannelOption::Port:
        session_->Uri().SetPort(std::any_cast<std::uint16_t>(value));
        break;
    case EChannelOption::ReplayStart:
        session_->Settings().playStart = std::any_cast<WallTime>(value);
        break;
    case EChannelOption::ReplayEnd:
        session_->Settings().playEnd = std::any_cast<WallTime>(value);
        break;
    case EChannelOption::RecordingEnd:
        session_->Terms().recordingEnd = std::any_cast<WallTime>(value);
        break;
    case EChannelOption::LatestRecordingStart:
        session_->Terms().latestRecordingStart = std::any_cast<WallTime>(value);
        break;
    case EChannelOption::ReplayStartKind:
        session_->Terms().startKind = std::any_cast<ipcam::EPieceStart>(value);
        break;
    case EChannelOption::ReplayShownInterval:
        session_->Terms().shownInterval = std::any_cast<std::chrono::nanoseconds>(value);
        break;
    case EChannelOption::ReplayMeetsNext:
        session_->Terms().meetsNext = std::any_cast<bool>(value);
        break;
    case EChannelOption::ReplayRateControl:
        if (std::any_cast<std::string>(value) == "no") session_->Settings().rateControl = false;
        break;
    default:
        return EOptionResult::Unsupported;
    }
    return EOptionResult::Applied;
} catch (const std::bad_any_cast&) {
    return EOptionResult::WrongType;
}

void CLive555DownloadChannel::Send(const std::string& path) {
    session_->Start(path);
}

void CLive555DownloadChannel::SetDataCallback(Completion completion) {
    session_->SetCompletion(std::move(completion));
}

std::optional<ipcam::SPieceStart> CLive555DownloadChannel::NextPieceStart() const {
    return session_->NextPieceStart();
}

void CLive555DownloadChannel::OnTransportError(int code, const std::string& text) {
    ipPlugin::Log(LogLevel::Error, "RimVault - transport error '%s', %d.", text.c_str(), code);
}

}  // namespace KORVELPI
