/// Which of the camera's profiles each stream of an input gets, and which codecs that leaves the host to choose.
#include <algorithm>
#include <utility>

#include "context/Context.h"
#include "device/Device.h"
#include "device/Input.h"
#include "models/api1/BaseModel.h"

using namespace KORVELPI;

namespace {

/// A fixed profile of the whole picture: the only kind that streams exchange.
bool IsExchangeable(const VideoProfile& profile) {
    return profile.usable && profile.IsGeneral();
}

}  // namespace

void CInput::SetProfiles(std::span<const VideoProfile> profiles, const ipcam::EncodingTable& codecs) {
    encoding_ = codecs;
    // The new codec table is stored first because Replace works with it. Streams are dealt out
    // again only when Replace returns true.
    if (profiles_.Replace(profiles, static_cast<int>(Channel()), encoding_)) SyncProfiles();
}

// Works in three steps: marks the profiles that streams in use do not hold, chooses one for each
// existing stream, then makes new streams for the rest. With profiles 1, 2 and 3 and only the
// primary stream, on 1, profiles 2 and 3 become streams 1 and 2, provided the device allows three.
void CInput::SyncProfiles() {
    ProfileTable::Availability isFree;
    for (const VideoProfile& profile : profiles_.Profiles()) isFree[profile.profileNumber] = profile.IsChosen();
    for (const auto& [stream, context] : contexts_) {
        const VideoProfile& current = context->GetCurrentProfile();
        if (current.IsChosen() && context->IsInUse()) isFree[current.profileNumber] = false;
    }

    // The iterator moves on before the body runs, because erasing from a map invalidates only
    // iterators to the erased entry.
    for (auto entry = contexts_.begin(); entry != contexts_.end();) {
        const std::uint32_t stream = entry->first;
        CContext& context = *(entry++)->second;  // It may be removed below.
        if (const CBaseModel* model = device_.GetModel()) {
            // The stream number stands in for the count of audio inputs.
            SetInputNames(model->GetModelName(), device_.IsMultiChannel(), stream);
        }

        if (const VideoProfile profile = ChooseProfile(context, isFree); profile.IsChosen()) {
            isFree[profile.profileNumber] = false;
            ApplyProfileToContext(context, profile);
            // Comes after the new profile is set, since the codec bookkeeping reads the current
            // profile. For an enabled stream this also marks it in use; for a disabled one it
            // leaves the in-use mark as it was.
            EnableContext(context, context.IsEnabled());
            context.RequestStreamUri();
            continue;
        }
        // A reference into the context, so it must be logged before the context is removed.
        const VideoProfile& lost = context.GetCurrentProfile();
        ipPlugin::Log(
            LogLevel::Warning, "Profile missing on camera and not in use, deleting context %s-%s:%dx%d @ %dfps",
            encoding_.Find(lost.codec).name.c_str(), lost.name.c_str(), lost.width, lost.height, lost.frameRate);
        // Has no effect on the primary stream, which stays even when no profile was found for it.
        RemoveContext(stream);
    }

    // The profiles that are left are offered to the host as further streams.
    for (const VideoProfile& profile : profiles_.Profiles()) {
        // Clearing the mark while testing it keeps a profile number that is listed twice from
        // getting two streams.
        if (!std::exchange(isFree[profile.profileNumber], false)) continue;
        if (const auto stream = FirstFreeStreamNumber()) AddContextWithProfile(*stream, profile);
    }
}

// An unchosen result tells SyncProfiles to give the stream up. A secondary stream found by name
// gets that profile whether or not it is free; only matching looks at availability. The primary
// stream keeps its codec if a general profile has it, and otherwise takes the default.
VideoProfile CInput::ChooseProfile(CContext& context, const ProfileTable::Availability& availability) {
    const VideoProfile& current = context.GetCurrentProfile();
    if (!context.IsPrimary()) {
        // The channels of an encoder share one `Context` element, so a name there cannot stand for each one's profile.
        const bool byName = !current.name.empty() && !device_.IsMultiChannel();
        return byName ? profiles_.FindProfileByName(current.name)
                      : profiles_.MatchProfile(availability, current, Address());
    }

    if (current.codec < 0) {
        context.MarkEnabled();
        return profiles_.DefaultProfile();
    }
    const VideoProfile general = profiles_.FindGeneralProfileByCodec(current.codec);
    return general.IsChosen() ? general : profiles_.DefaultProfile();
}

std::optional<std::uint32_t> CInput::FirstFreeStreamNumber() const {
    // With a maxProfileCount of 3 the candidates are streams 1 and 2; with 0 or 1 there are none.
    const std::uint32_t limit = std::min(device_.GetCapabilities().maxProfileCount, kMaxStreams);
    for (std::uint32_t stream = kPrimaryStream + 1; stream < limit; ++stream) {
        if (!contexts_.contains(stream)) return stream;
    }
    return std::nullopt;
}

// Swaps profiles with an idle stream that has the wanted codec, so that no two streams end up with
// the same one. Without such a partner nothing changes.
void CInput::OnContextProfileChanged(CContext& context, int codec) {
    const VideoProfile given = profiles_.FindProfileByNumber(context.GetCurrentProfile().profileNumber);
    CContext* partner = IsExchangeable(given) ? FindExchangePartner(given, codec) : nullptr;
    if (!partner) return;
    // Both profiles are held as copies, as each SetProfile below replaces what the contexts hold.
    const VideoProfile taken = profiles_.FindProfileByNumber(partner->GetCurrentProfile().profileNumber);

    partner->MarkChanged();
    context.MarkChanged();
    context.Close(false);
    context.CancelReconnect();
    // Must precede SetProfile: the old codec goes back into the choosable set while the context
    // still has the old profile. EnableContext then takes the new codec out.
    SetContextInUse(context, false);
    context.SetProfile(taken, true);
    EnableContext(context, true);
    context.Close(true);
    partner->SetProfile(given, true);
    if (CBaseModel* model = device_.GetModel()) model->RequestMotionSettings(number_);
}

CContext* CInput::FindExchangePartner(const VideoProfile& current, int codec) const {
    for (const auto& [stream, context] : contexts_) {
        if (stream == kPrimaryStream || context->IsEnabled()) continue;
        const VideoProfile profile = profiles_.FindProfileByNumber(context->GetCurrentProfile().profileNumber);
        // The number test also rules out the asking stream itself. Among several candidates the
        // lowest stream number wins.
        if (profile.profileNumber != current.profileNumber && profile.codec == codec && IsExchangeable(profile)) {
            return context.get();
        }
    }
    return nullptr;
}

void CInput::AddContextWithProfile(std::uint32_t stream, const VideoProfile& profile) {
    CreateContext(stream).SetProfile(profile, true);
}

void CInput::ApplyProfileToContext(CContext& context, const VideoProfile& profile) {
    context.SetProfile(profile, true);
    UpdateSwitchableCodec(context);
}

// Disabling leaves the stream in use, whereas SetContextInUse(false) also disables it. The two are
// not mirror images.
void CInput::EnableContext(CContext& context, bool enable) {
    context.SetEnabled(enable);
    if (enable) SetContextInUse(context, true);
}

void CInput::DropStream(std::uint32_t stream) {
    CloseContext(stream, true);
    if (CContext* context = GetContext(stream)) SetContextInUse(*context, false);
}

void CInput::SetContextInUse(CContext& context, bool inUse) {
    context.SetInUse(inUse);
    if (!inUse) context.SetEnabled(false);
    UpdateSwitchableCodec(context);
}

// The set holds the codecs that the host can still switch to: a stream in use withdraws its codec,
// an idle one offers it. Call this after each change of profile or use.
void CInput::UpdateSwitchableCodec(const CContext& context) {
    const VideoProfile& profile = context.GetCurrentProfile();
    if (!IsExchangeable(profile)) return;
    if (context.IsInUse()) {
        encoding_.CodecSet().erase(profile.codec);
    } else {
        encoding_.CodecSet().insert(profile.codec);
    }
}
