#pragma once

#include <cstdint>

#include "device/records/Encoding.h"
#include "models/IKorvelInput.h"

class CContext;

/// A video input as its stream contexts see it. It owns them, and they do not call it while they are destroyed.
class IContextInput : public IKorvelInput {
public:
    /// Null when the input has no such stream.
    virtual CContext* GetContext(std::uint32_t stream) = 0;
    /// The host wants another codec from a context whose profile is fixed: exchanges it for a disabled stream's.
    virtual void OnContextProfileChanged(CContext& context, int codec) = 0;
    virtual const ipcam::EncodingTable& GetEncodingTable() const = 0;
};
