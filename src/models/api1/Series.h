/// The models of the first generation's series. Most are only data; the classes here also behave differently.
#pragma once

#include "models/api1/BaseModel.h"
#include "models/api1/SeriesTraits.h"

template <const SModelTraits& traits>
class CSeries : public CBaseModel {
public:
    CSeries(KORVELPI::SDeviceCapabilities& capabilities, IKorvelDevice& owner)
        : CBaseModel(capabilities, owner, traits) {}
};

using CAlphaSeries = CSeries<series::kAlpha>;
using CBetaSeries = CSeries<series::kBeta>;
using CGammaSeries = CSeries<series::kGamma>;
using CDeltaSeries = CSeries<series::kDelta>;
using CEpsilonSeries = CSeries<series::kEpsilon>;
using CZetaSeries = CSeries<series::kZeta>;
using CEtaSeries = CSeries<series::kEta>;
using CThetaSeries = CSeries<series::kTheta>;
using CThetaZSeries = CSeries<series::kThetaZ>;
using CIotaSeries = CSeries<series::kIota>;
using CLambdaSeries = CSeries<series::kLambda>;
using CMuSeries = CSeries<series::kMu>;
using COmicronSeries = CSeries<series::kOmicron>;
using CRhoSeries = CSeries<series::kRho>;
using CSigmaSeries = CSeries<series::kSigma>;
using CTauSeries = CSeries<series::kTau>;
using CUpsilonSeries = CSeries<series::kUpsilon>;

/// Is not asked for its mask again after a change.
class CKappaSeries final : public CSeries<series::kKappa> {
public:
    using CSeries::CSeries;

    bool RequestPrivacyMasks(std::uint32_t /*input*/) override { return false; }
};

/// Has no gamma, and its levels start at 0.
class CNuSeries : public CBaseModel {
public:
    CNuSeries(KORVELPI::SDeviceCapabilities& capabilities, IKorvelDevice& owner,
              const SModelTraits& traits = series::kNu)
        : CBaseModel(capabilities, owner, traits) {}

    std::string GetImageSetRequest(std::uint32_t input, int brightness, int saturation, int contrast) const override;
};

/// Takes all three axes in one request.
class CXiSeries final : public CNuSeries {
public:
    CXiSeries(KORVELPI::SDeviceCapabilities& capabilities, IKorvelDevice& owner)
        : CNuSeries(capabilities, owner, series::kXi) {}

    SPtzMove GetPtzMoveRequest(KORVELPI::CPtzState& state) const override;
};

/// Can rotate its picture, and always takes bit rates.
class CPhiSeries final : public CSeries<series::kPhi> {
public:
    using CSeries::CSeries;

    void RequestFlip(std::uint32_t input) override;
    void MirrorRect(SRect& rect, FlipMode flip) const override;

private:
    std::string GetBitrateParam(const KORVELPI::VideoProfile& profile) const override;
};

/// Can rotate its picture, but keeps its mask in the coordinates of the upright one.
class CLumacorLiteModel final : public CSeries<series::kLumacorLite> {
public:
    CLumacorLiteModel(KORVELPI::SDeviceCapabilities& capabilities, IKorvelDevice& owner);

    void RequestFlip(std::uint32_t input) override;
    void RequestRotation(std::string_view selection) override;
    void ScaleRectForRotation(SRect& rect, int rotation) const override;
    void UnscaleRectForRotation(SRect& rect, int rotation) const override;
    void RotateSensorRect(SRect& /*rect*/, int /*rotation*/) const override {}
};
