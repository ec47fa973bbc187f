#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/DescriptorSet.h"
#include "ipcam/http/DelayedExecutor.h"

namespace ipcam {

namespace detail {
struct RequestSlot;
}

/// Owns a transfer: destroying or replacing the handle cancels it, and its completion is then never called. The
/// handle is empty again before the completion runs. Safe inside a libcurl callback.
class [[nodiscard]] TransferHandle {
public:
    TransferHandle() = default;
    TransferHandle(TransferHandle&&) noexcept = default;
    TransferHandle& operator=(TransferHandle&& other) noexcept;
    ~TransferHandle() { Cancel(); }

    /// False when the transfer has completed, was cancelled, or was refused.
    bool Active() const;
    void Cancel() noexcept;

private:
    friend class CCurlHttpRequestExe;
    explicit TransferHandle(std::weak_ptr<detail::RequestSlot> slot) : slot_(std::move(slot)) {}

    std::weak_ptr<detail::RequestSlot> slot_;
};

/// A libcurl easy handle. The executor shares it for as long as libcurl may touch it.
using EasyHandle = std::shared_ptr<CURL>;
/// Throws std::bad_alloc.
EasyHandle MakeEasyHandle();

struct HttpRequestStatistics {
    std::uint32_t active = 0;
    std::uint32_t maxActive = 0;
    std::uint32_t inUse = 0;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::uint32_t size = 0;
    std::uint32_t limit = 0;

    bool operator==(const HttpRequestStatistics&) const = default;
};

/// What runs the HTTP transfers, as the main loop sees it. In each pass the loop calls Perform, the delayed executor's
/// RunPosted (which runs the completions), FdSet, and after its wait ProcessFdSets.
class IHttpRequestExecutor {
public:
    virtual ~IHttpRequestExecutor() = default;

    virtual void Perform() = 0;
    /// Perform never waits, so it keeps within any time.
    void PerformTimed(std::chrono::nanoseconds /*limit*/) { Perform(); }
    virtual void FdSet(KORVELPI::DescriptorSet& descriptors) const = 0;
    /// Notes which sockets are ready, for the next Perform.
    virtual void ProcessFdSets(const KORVELPI::DescriptorSet& descriptors) = 0;

    /// `initialSlots` counts only until the first request.
    virtual void SetLimits(std::size_t initialSlots, std::size_t slotLimit) = 0;
    virtual HttpRequestStatistics GetStatistics() const = 0;

    /// Hears of exceptions that leave a completion.
    std::function<void(std::string_view)> LogSink;
};

/// Completions are posted to `executor`, which must outlive the result.
std::unique_ptr<IHttpRequestExecutor> CreateHttpRequestExecutor(IDelayedExecution& executor);

/// Runs every HTTP transfer of the plug-in on one libcurl multi handle. The manager owns the only one; while it
/// exists, GetCurlRequestExecutor returns it. Read thread only. libcurl's callbacks run inside Perform only.
class CCurlHttpRequestExe final : public IHttpRequestExecutor {
public:
    /// True asks for a status delta.
    using Completion = std::function<bool(CURLcode)>;

    explicit CCurlHttpRequestExe(IDelayedExecution& executor);
    ~CCurlHttpRequestExe() override;
    CCurlHttpRequestExe(const CCurlHttpRequestExe&) = delete;
    CCurlHttpRequestExe& operator=(const CCurlHttpRequestExe&) = delete;

    /// The handle comes back inactive, and the completion is dropped, when the table is full or libcurl refuses.
    ///
    /// Inside a libcurl callback, starting and cancelling take effect when libcurl has returned. A transfer that is
    /// cancelled there makes no further calls to its write, header and read callbacks: they are replaced, and its
    /// error buffer is taken away, so a further request on that easy handle must set them again.
    TransferHandle Execute(EasyHandle easy, Completion completion);
    bool IsRequestOf(const CURL* easy, const TransferHandle& transfer) const;

    /// Keeps the owner of transfers alive a little longer, so that what it has queued still goes out.
    void Linger(std::shared_ptr<void> owner, std::chrono::milliseconds time);

    void Perform() override;
    void FdSet(KORVELPI::DescriptorSet& descriptors) const override;
    void ProcessFdSets(const KORVELPI::DescriptorSet& descriptors) override;
    void SetLimits(std::size_t initialSlots, std::size_t slotLimit) override;
    HttpRequestStatistics GetStatistics() const override;

private:
    friend class TransferHandle;
    using Slot = std::shared_ptr<detail::RequestSlot>;

    struct ReadySocket {
        curl_socket_t socket;
        int events;
    };

    struct Lingering {
        std::shared_ptr<void> owner;
        KORVELPI::SteadyTime until;
    };

    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData) noexcept;

    std::optional<std::size_t> FindFreeSlot();
    bool Attach(detail::RequestSlot& slot);
    void Release(detail::RequestSlot& slot);
    void Drive(curl_socket_t socket, int events);
    void ApplyDeferred();
    void PostCompletion(detail::RequestSlot& slot, CURLcode result);
    bool OnRequestDone(detail::RequestSlot& slot, CURLcode result);

    IDelayedExecution& executor_;
    CURLM* multi_ = nullptr;
    std::vector<Slot> table_;
    std::unordered_map<CURL*, detail::RequestSlot*> attached_;
    std::size_t initialSlots_ = 64;
    std::size_t slotLimit_ = 4096;
    std::uint32_t active_ = 0;
    std::uint32_t maxActive_ = 0;

    std::unordered_map<curl_socket_t, int> sockets_;  ///< What libcurl waits for: CURL_POLL_IN, _OUT or both.
    std::vector<ReadySocket> ready_;
    std::vector<Lingering> lingering_;

    bool insideCurl_ = false;
    std::vector<Slot> toAttach_;
    std::vector<EasyHandle> toDetach_;
};

/// Throws std::logic_error when there is none.
CCurlHttpRequestExe& GetCurlRequestExecutor();

}  // namespace ipcam
