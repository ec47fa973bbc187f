/// The host's status numbers. HTTP statuses are among them, so the set is open.
#pragma once

namespace HostStatus {

inline constexpr int Ok = 0;
inline constexpr int ConnectionLost = 1;
inline constexpr int GenericError = 2;

/// The status itself from 200 to 600, otherwise -1.
int FromHttpStatus(long httpStatus);
/// `code` is a libcurl result, an HTTP status or a host status that was mapped before.
int FromTransportResult(int code);

}  // namespace HostStatus
