/*
 * Gathers slices into a pooled frame behind the parameter sets it needs, and lends finished
 * pictures to the caller. BeginPicture emits the picture before, opens a new one in current_ and
 * passes its first slice to ContinuePicture, which appends for as long as open_ holds. Emit moves
 * a picture from current_ to lent_, by way of previous_ once reordering_ is set. Lend returns the
 * frame lent before to the pool, which ends the life of its bytes.
 */
#include "rtsp/media/NalPacketHandler.h"

#include "common/Base64.h"
#include "common/Text.h"
#include "rtsp/codecs/StartCodes.h"

using KORVELPI::ByteSpan;

void NalPacketHandler::SetSpropParameterSets(std::string_view text) {
    for (const std::string_view piece : KORVELPI::Tokenize(text, ",")) {
        // Some cameras leave out the padding, and some leave in the start code.
        const std::string bytes = KORVELPI::Base64Decode(std::string(piece) + "==");
        const ByteSpan nal = KORVELPI::AsBytes(bytes);
        NalUnitScanner units(nal);
        // No parameter set has a zero as its first byte, so a leading zero can only belong to a
        // start code, and the piece is then left to the scanner.
        if (!bytes.starts_with('\0')) StoreParameterSet(nal);
        while (const auto unit = units.Next()) StoreParameterSet(*unit);
    }
}

void NalPacketHandler::Reserve(std::size_t bytes) {
    // Frames are pooled by type and the last one released is the first reused, so the next key
    // frame gets this storage.
    KM::FramePtr keyFrame = pool_.Acquire(EFrameType::Intra);
    keyFrame->Reserve(bytes);
    pool_.Release(std::move(keyFrame));
}

std::optional<VideoMediaSessionPacketHandler::SHeldPicture> NalPacketHandler::HeldPicture() const {
    if (!current_) return std::nullopt;
    // Without markers only the next picture shows where one ends.
    return SHeldPicture{current_->tag, cameraSetsMarkers_ && lastSliceMarked_,
                        current_->GetFrameType() == EFrameType::Intra};
}

void NalPacketHandler::StoreParameterSet(ByteSpan nal) {
    if (nal.empty() || nal.size() > ParameterSetStore::kMaxSetSize) return;
    if (const auto id = ParseParameterSet(nal)) parameterSets_.Store(NalType(nal), *id, nal);
}

std::optional<SVideoFrame> NalPacketHandler::BeginPicture(const SVideoUnit& slice, EFrameType type) {
    // Emitted before reordering_ is set, so the picture ahead of the first bi-predictive one still
    // goes out at once.
    const std::optional<SVideoFrame> finished = Emit();
    if (type == EFrameType::BiPredictive) reordering_ = true;

    current_ = pool_.Acquire(type);
    current_->timestamp = slice.time;
    current_->tag = FrameTag();
    open_ = parameterSets_.AppendTo(*current_);
    // This closes the picture, so ContinuePicture below returns before it touches the null
    // current_.
    if (!open_) DropPicture();
    ContinuePicture(slice);
    return finished;
}

void NalPacketHandler::ContinuePicture(const SVideoUnit& slice) {
    if (!open_) return;
    lastSliceMarked_ = slice.marker;
    cameraSetsMarkers_ |= slice.marker;
    if (current_->AppendNal(slice.data)) return;
    // The size it would have reached, start code included. One slice that does not fit costs the
    // whole picture.
    NoteOversize(current_->Data().size() + kLongStartCode.size() + slice.data.size());
    DropPicture();
}

void NalPacketHandler::OnLoss() {
    // The slices to come may be another picture's, whose first was lost.
    EndPicture();
    // A marked last slice means that the picture was complete before the loss, so it stays due.
    if (!lastSliceMarked_) DropPicture();
}

void NalPacketHandler::DropPicture() {
    EndPicture();
    pool_.Release(std::move(current_));
}

std::optional<SVideoFrame> NalPacketHandler::Emit() {
    EndPicture();
    if (!current_) return std::nullopt;
    if (!reordering_) return Lend(std::move(current_));

    KM::FramePtr due = std::exchange(previous_, std::move(current_));
    if (!due) return std::nullopt;
    // Pictures keep their decoding order and just exchange time and tag. If one with time 120 is
    // due and the next has 80, the first goes out with 80 and the second keeps 120.
    if (previous_->timestamp < due->timestamp) {
        std::swap(previous_->timestamp, due->timestamp);
        std::swap(previous_->tag, due->tag);
    }
    return Lend(std::move(due));
}

std::optional<SVideoFrame> NalPacketHandler::TakeHeldPicture() {
    if (cameraSetsMarkers_ && !lastSliceMarked_) DropPicture();
    if (auto frame = Emit()) return frame;
    // Reached when Emit has just moved the last picture into previous_, or when an earlier call
    // left it there.
    if (previous_) return Lend(std::move(previous_));
    return std::nullopt;
}

SVideoFrame NalPacketHandler::Lend(KM::FramePtr frame) {
    pool_.Release(std::exchange(lent_, std::move(frame)));
    return {lent_->Data(), lent_->GetFrameType(), GetMediaTypeId(), lent_->timestamp, lent_->tag};
}
