/*
 * Plays the keeper of disk space for a driver: parses its events, records each reservation request
 * and returns the answering document, which the caller must send itself. One mutex guards the
 * refusal count and the list, so Refuse, Hear and Requests may run on different threads.
 */
#include "host/Reservations.h"

#include <fmt/core.h>

#include <algorithm>

#include "host/Document.h"
#include "host/Host.h"

namespace sim {
namespace {

constexpr int kStorageId = 327680;
constexpr int kRelease = 3;
constexpr int kReserve = 4;

}  // namespace

void Reservations::Refuse(int times) {
    const std::lock_guard lock(mutex_);
    refusals_ = times;
}

std::optional<std::string> Reservations::Hear(const SHostRecord& record) {
    if (record.kind != EHostRecordKind::Event) return std::nullopt;
    const Element reservation =
        Element::Parse(TextOf(record)).Find(fmt::format("Storage[ID={}]/Reservation", kStorageId));
    const std::lock_guard lock(mutex_);
    // An event without a reservation gives an Element that was not found, whose Number is -1, so
    // neither command matches.
    if (reservation.Number("Command") == kReserve) return Reserve(reservation["GUID"], reservation.Number("ReserveGB"));
    if (reservation.Number("Command") == kRelease) Release(reservation["GUID"]);
    return std::nullopt;
}

std::vector<Reservations::Request> Reservations::Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::string Reservations::Reserve(const std::string& guid, long long gigabytes) {
    // After Refuse(2) the next two requests are refused, counting down to 0, and the third is
    // granted.
    const bool granted = refusals_ == 0;
    if (!granted) --refusals_;
    requests_.push_back({guid, gigabytes, granted});
    const std::string terms = granted ? fmt::format(R"(ReserveGB="{}" TmpDir="{}" OutDir="{}")", gigabytes,
                                                    EscapeXml((folder_ / "tmp").string()), EscapeXml(folder_.string()))
                                      : R"(ReserveGB="0")";
    return fmt::format(R"(<eRCD><Storage ID="{}"><Reservation GUID="{}" {}/></Storage></eRCD>)", kStorageId,
                       EscapeXml(guid), terms);
}

void Reservations::Release(const std::string& guid) {
    // Searched from the back, so that a release under a GUID used again counts for its newest
    // request.
    const auto latest = std::find_if(requests_.rbegin(), requests_.rend(),
                                     [&](const Request& request) { return request.guid == guid; });
    ++(latest == requests_.rend() ? requests_.emplace_back(Request{guid}) : *latest).releases;
}

}  // namespace sim
