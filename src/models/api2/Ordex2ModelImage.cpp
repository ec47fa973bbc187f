// The picture: the three views that describe it, and the requests that change it.
#include <utility>
#include <vector>

#include "models/api2/ImageSettings.h"
#include "models/api2/Ordex2Cgi.h"
#include "models/api2/Ordex2Model.h"

using namespace KORVELPI;
using namespace KORVELPI::ordex2;

// The handler keeps its own copy of `input`, because the reply is filtered down to that input's
// channel when it arrives.
void COrdex2Model::RequestImageSettings(Continuation done, std::uint32_t input) {
    RequestImageViews(
        ChannelSelection(owner_, input),
        [this, input](std::string_view body) { return OnImageEnhancementsResponse(input, body); }, std::move(done));
}

void COrdex2Model::QueryImageSettings(Continuation done, const Channels& channels) {
    RequestImageViews(
        channels.query, [this](std::string_view body) { return OnImageEnhancementsQueryResponse(body); },
        std::move(done));
}

// Sends three requests in a fixed order: enhancements, rotation, SSDR. `done` hangs on the third
// alone, so it tells nothing about how the first two went.
void COrdex2Model::RequestImageViews(std::string_view selection, IKorvelDevice::BodyHandler onEnhancements,
                                     Continuation done) {
    owner_.MakeRequest(ViewRequest(kImageCgi, kEnhancementsSubmenu, selection), std::move(onEnhancements));
    RequestRotation(selection);

    // Presets and the clock wait on `done`, also on a camera that lacks this view or garbles it.
    const auto finish = [next = std::move(done)](int /*httpStatus*/ = 0) {
        // An empty continuation is allowed and does nothing.
        if (next) next();
    };
    // `finish` runs before the body is read, so a body that fails to parse cannot hold the
    // continuation back. In return, the continuation cannot count on the backlight state of this
    // reply.
    const auto onReply = [this, finish](std::string_view body) {
        finish();
        return OnSsdrResponse(body);
    };
    owner_.MakeRequest(ViewRequest(kImageCgi, kSsdrSubmenu, selection), onReply, finish);
}

void COrdex2Model::RequestFlip(std::uint32_t input) {
    RequestRotation(ChannelSelection(owner_, input));
}

void COrdex2Model::RequestRotation(std::string_view selection) {
    owner_.MakeRequest(ViewRequest(kImageCgi, kFlipSubmenu, selection),
                       [this](std::string_view body) { return OnFlipResponse(body); });
}

// The upper ends of the model's own scales, passed along with the parsed records each time
// enhancements are applied.
SImageEnhancement COrdex2Model::GetImageMaxima() const {
    return {.brightness = GetBrightnessMax(),
            .gamma = GetGammaMax(),
            .saturation = GetSaturationMax(),
            .contrast = GetContrastMax()};
}

bool COrdex2Model::OnImageEnhancementsResponse(std::uint32_t input, std::string_view body) {
    std::vector<SImageEnhancement> records = ParseImageEnhancements(body);
    // Records of other channels are dropped here, so a reply that covers more than was asked for
    // changes this input only. The query variant below keeps them all.
    std::erase_if(records, [&](const SImageEnhancement& record) { return record.channel != ChannelOf(owner_, input); });
    return ApplyImageEnhancements(owner_, records, GetImageMaxima());
}

bool COrdex2Model::OnImageEnhancementsQueryResponse(std::string_view body) {
    return ApplyImageEnhancements(owner_, ParseImageEnhancements(body), GetImageMaxima());
}

bool COrdex2Model::OnFlipResponse(std::string_view body) {
    return ApplyFlipRotate(owner_, ParseFlipRotateResponse(body));
}

bool COrdex2Model::OnSsdrResponse(std::string_view body) {
    return ApplyBacklight(owner_, ParseChannelEnableLevelList(body), attributes_.backlightMode);
}

// A negative level means "leave it alone" and stays unset in the request, while 0 is a real level.
// With brightness 50, saturation -1 and contrast 0, brightness and contrast are scaled and set,
// and saturation is not touched.
std::string COrdex2Model::GetImageSetRequest(std::uint32_t input, int brightness, int saturation, int contrast) const {
    SLevelChange levels;
    if (brightness >= 0) levels.brightness = ScaleBrightness(brightness);
    if (contrast >= 0) levels.contrast = ScaleContrast(contrast);
    if (saturation >= 0) levels.saturation = ScaleSaturation(saturation);
    return BuildImageSetRequest(ChannelOf(owner_, input), levels);
}

std::string COrdex2Model::GetFlipSetRequest(std::uint32_t input, FlipMode mode) const {
    return BuildFlipSetRequest(ChannelOf(owner_, input), mode);
}

std::string COrdex2Model::GetRotateSetRequest(std::uint32_t input, int rotation) const {
    return BuildRotateSetRequest(ChannelOf(owner_, input), rotation);
}

std::string COrdex2Model::GetAutoFocusRequest(std::uint32_t input) const {
    return BuildAutoFocusRequest(ChannelOf(owner_, input), attributes_.focusMode);
}

// `current` takes the wanted state as soon as the request is built, not when the camera answers.
// The method is const because that state belongs to the caller, not to the model.
std::string COrdex2Model::GetBacklightRequest(std::uint32_t input, SBacklightState& current,
                                              const SBacklightState& wanted) const {
    current = wanted;
    return BuildBacklightRequest(ChannelOf(owner_, input), wanted);
}
