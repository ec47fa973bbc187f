#include "ipcam/http/RequestExecutor.h"

#include <dlfcn.h>
#include <fmt/core.h>

#include <algorithm>
#include <stdexcept>

namespace ipcam {

struct detail::RequestSlot {
    CCurlHttpRequestExe* owner;  ///< Null once the slot has left the table.
    std::size_t index;
    EasyHandle easy;
    CCurlHttpRequestExe::Completion completion;
    bool attached = false;
    TaskHandle postedCompletion;
};

namespace {

constexpr std::size_t kSmallestTable = 16;
constexpr std::size_t kTableGrowth = 16;

CCurlHttpRequestExe* theExecutor = nullptr;

std::size_t RefuseData(char* /*data*/, std::size_t /*size*/, std::size_t /*count*/, void* /*user*/) {
    return CURL_READFUNC_ABORT;  // As a write callback's result this is a wrong count, which aborts too.
}

/// Keeps a transfer that cannot be removed yet away from its owner, who may be gone.
void Disown(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, RefuseData);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, RefuseData);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, RefuseData);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
}

/// A name look-up that was abandoned ends on a thread of libcurl's, perhaps after the host has unloaded us.
void KeepLibcurlLoaded() {
    Dl_info library{};
    if (::dladdr(reinterpret_cast<void*>(&curl_multi_init), &library) == 0) return;
    if (void* handle = ::dlopen(library.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) ::dlclose(handle);
}

}  // namespace

TransferHandle& TransferHandle::operator=(TransferHandle&& other) noexcept {
    TransferHandle replaced(std::exchange(slot_, std::move(other.slot_)));
    return *this;
}

bool TransferHandle::Active() const {
    const auto slot = slot_.lock();
    return slot && slot->owner;
}

void TransferHandle::Cancel() noexcept {
    if (const auto slot = std::exchange(slot_, {}).lock(); slot && slot->owner) slot->owner->Release(*slot);
}

EasyHandle MakeEasyHandle() {
    CURL* easy = curl_easy_init();
    if (!easy) throw std::bad_alloc();
    return {easy, curl_easy_cleanup};
}

CCurlHttpRequestExe::CCurlHttpRequestExe(IDelayedExecution& executor) : executor_(executor) {
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) throw std::runtime_error("libcurl cannot be initialised");
    multi_ = curl_multi_init();
    if (!multi_) {
        curl_global_cleanup();
        throw std::bad_alloc();
    }
    KeepLibcurlLoaded();
    // curl_multi_fdset would drop descriptors of 1024 and more.
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, OnSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    theExecutor = this;
}

CCurlHttpRequestExe::~CCurlHttpRequestExe() {
    if (!lingering_.empty()) Drive(CURL_SOCKET_TIMEOUT, 0);  // Their last chance to send.
    lingering_.clear();
    for (const Slot& entry : table_) {
        if (const Slot slot = entry) Release(*slot);
    }
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
    if (theExecutor == this) theExecutor = nullptr;
}

TransferHandle CCurlHttpRequestExe::Execute(EasyHandle easy, Completion completion) {
    const auto index = FindFreeSlot();
    if (!index) return {};

    const auto slot = std::make_shared<detail::RequestSlot>(
        detail::RequestSlot{this, *index, std::move(easy), std::move(completion)});
    if (insideCurl_) {
        toAttach_.push_back(slot);
    } else if (!Attach(*slot)) {
        return {};
    }
    table_[*index] = slot;
    maxActive_ = std::max(maxActive_, ++active_);
    return TransferHandle(slot);
}

bool CCurlHttpRequestExe::IsRequestOf(const CURL* easy, const TransferHandle& transfer) const {
    const auto slot = transfer.slot_.lock();
    return slot && slot->owner == this && slot->easy.get() == easy;
}

void CCurlHttpRequestExe::Linger(std::shared_ptr<void> owner, std::chrono::milliseconds time) {
    lingering_.push_back({std::move(owner), executor_.Now() + time});
}

void CCurlHttpRequestExe::Perform() {
    if (active_ == 0) {
        lingering_.clear();
        ready_.clear();
        return;
    }
    for (const ReadySocket& ready : ready_) Drive(ready.socket, ready.events);
    ready_.clear();

    // libcurl keeps its time-outs on a clock of its own.
    long untilTimeout = -1;
    if (curl_multi_timeout(multi_, &untilTimeout) == CURLM_OK && untilTimeout == 0) Drive(CURL_SOCKET_TIMEOUT, 0);

    std::erase_if(lingering_, [this](const Lingering& entry) { return entry.until <= executor_.Now(); });

    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        const auto slot = attached_.find(message->easy_handle);
        if (slot != attached_.end()) PostCompletion(*slot->second, message->data.result);
    }
}

void CCurlHttpRequestExe::FdSet(KORVELPI::DescriptorSet& descriptors) const {
    for (const auto& [socket, what] : sockets_) {
        if (what & CURL_POLL_IN) descriptors.WatchRead(socket);
        if (what & CURL_POLL_OUT) descriptors.WatchWrite(socket);
    }
}

void CCurlHttpRequestExe::ProcessFdSets(const KORVELPI::DescriptorSet& descriptors) {
    ready_.clear();
    for (const auto& [socket, what] : sockets_) {
        const int events = (descriptors.IsReadable(socket) ? CURL_CSELECT_IN : 0) |
                           (descriptors.IsWritable(socket) ? CURL_CSELECT_OUT : 0);
        if (events != 0) ready_.push_back({socket, events});
    }
}

void CCurlHttpRequestExe::SetLimits(std::size_t initialSlots, std::size_t slotLimit) {
    initialSlots_ = std::max(initialSlots, kSmallestTable);
    slotLimit_ = slotLimit;
}

HttpRequestStatistics CCurlHttpRequestExe::GetStatistics() const {
    const auto size = static_cast<std::uint32_t>(table_.size());
    HttpRequestStatistics statistics{.active = active_,
                                     .maxActive = maxActive_,
                                     .low = size,
                                     .size = size,
                                     .limit = static_cast<std::uint32_t>(slotLimit_)};
    for (std::uint32_t index = 0; index < size; ++index) {
        if (!table_[index]) continue;
        ++statistics.inUse;
        statistics.low = std::min(statistics.low, index);
        statistics.high = index;
    }
    return statistics;
}

int CCurlHttpRequestExe::OnSocket(CURL* /*easy*/, curl_socket_t socket, int what, void* self,
                                  void* /*socketData*/) noexcept {
    auto& sockets = static_cast<CCurlHttpRequestExe*>(self)->sockets_;
    try {
        if (what == CURL_POLL_REMOVE) {
            sockets.erase(socket);
        } else {
            sockets[socket] = what;
        }
    } catch (const std::bad_alloc&) {
        // An error result would kill every transfer; unwatched, only this one runs into its time-out.
        return 0;
    }
    return 0;
}

std::optional<std::size_t> CCurlHttpRequestExe::FindFreeSlot() {
    const auto index = static_cast<std::size_t>(std::find(table_.begin(), table_.end(), nullptr) - table_.begin());
    if (index < table_.size()) return index;
    if (index >= slotLimit_) return std::nullopt;
    table_.resize(std::min(table_.empty() ? initialSlots_ : index + kTableGrowth, slotLimit_));
    return index;
}

bool CCurlHttpRequestExe::Attach(detail::RequestSlot& slot) {
    CURL* easy = slot.easy.get();
    // Signals are the host's. And removing a transfer must not wait for its name look-up to end.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    slot.attached = curl_multi_add_handle(multi_, easy) == CURLM_OK;
    if (slot.attached) attached_[easy] = &slot;
    return slot.attached;
}

// The caller keeps the slot alive.
void CCurlHttpRequestExe::Release(detail::RequestSlot& slot) {
    slot.owner = nullptr;
    slot.postedCompletion.Cancel();
    table_[slot.index].reset();
    --active_;
    if (!slot.attached) return;

    attached_.erase(slot.easy.get());
    if (insideCurl_) {
        Disown(slot.easy.get());
        toDetach_.push_back(slot.easy);
    } else {
        curl_multi_remove_handle(multi_, slot.easy.get());
    }
}

void CCurlHttpRequestExe::Drive(curl_socket_t socket, int events) {
    int running = 0;
    insideCurl_ = true;
    curl_multi_socket_action(multi_, socket, events, &running);
    insideCurl_ = false;
    ApplyDeferred();
}

void CCurlHttpRequestExe::ApplyDeferred() {
    for (const EasyHandle& easy : std::exchange(toDetach_, {})) curl_multi_remove_handle(multi_, easy.get());
    for (const Slot& slot : std::exchange(toAttach_, {})) {
        if (slot->owner && !Attach(*slot)) PostCompletion(*slot, CURLE_FAILED_INIT);
    }
}

void CCurlHttpRequestExe::PostCompletion(detail::RequestSlot& slot, CURLcode result) {
    slot.postedCompletion = executor_.Post([this, &slot, result] { return OnRequestDone(slot, result); });
}

bool CCurlHttpRequestExe::OnRequestDone(detail::RequestSlot& slot, CURLcode result) {
    // Released first, so that the completion may submit the same easy handle again.
    const Slot finished = table_[slot.index];
    Release(slot);
    try {
        return slot.completion(result);
    } catch (const std::exception& error) {
        if (LogSink) LogSink(fmt::format("Error '{}' processing HTTP response.", error.what()));
        return false;
    }
}

std::unique_ptr<IHttpRequestExecutor> CreateHttpRequestExecutor(IDelayedExecution& executor) {
    return std::make_unique<CCurlHttpRequestExe>(executor);
}

CCurlHttpRequestExe& GetCurlRequestExecutor() {
    if (!theExecutor) throw std::logic_error("the request executor does not exist");
    return *theExecutor;
}

}  // namespace ipcam
