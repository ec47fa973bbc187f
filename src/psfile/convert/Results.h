/// What a conversion ends with. Other negative results are FFmpeg's codes, or those of psfile::Result.
#pragma once

#include <exception>

#include "psfile/Records.h"

namespace psconvert {

inline constexpr int kOk = 0;
/// The source failed; the frames before the failure are in the file.
inline constexpr int kIncomplete = 1;
/// FFmpeg is missing, or the input or the output cannot be set up.
inline constexpr int kFailed = -1;
inline constexpr int kUnreadableFrame = -2;
inline constexpr int kHeaderFailed = -2;
inline constexpr int kCancelled = -10;
/// The recording has none of the selected streams.
inline constexpr int kNoStream = -11;
/// The container did not take all of the selected streams. When it took none, there is no file.
inline constexpr int kStreamsLeftOut = -12;
/// The source failed before its first frame.
inline constexpr int kNothingRead = -13;

/// Carries a result up to the nearest entry point, which returns it.
class Failure : public std::exception {
public:
    explicit Failure(int result) : result_(result) {}

    int Result() const { return result_; }
    const char* what() const noexcept override { return "conversion failed"; }

private:
    int result_;
};

inline void Check(psfile::Result result) {
    if (result != psfile::Result::Ok) throw Failure(static_cast<int>(result));
}

/// kOk, or the result of the Failure that the steps threw.
template <typename Steps>
int ResultOf(Steps&& steps) {
    try {
        steps();
        return kOk;
    } catch (const Failure& failure) {
        return failure.Result();
    }
}

}  // namespace psconvert
