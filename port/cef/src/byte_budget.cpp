/*
 * Shares take bytes from a budget under its mutex and give them back through Release, called from
 * move assignment and destruction, so the budget's count drops by exactly what each share held.
 */
#include "port/cef/src/byte_budget.h"

#include <utility>

namespace cef_port {

HeldBytes::HeldBytes(HeldBytes&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
    if (this != &other) {
        // This share's own claim goes back to its budget before it takes over the other's.
        Release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

HeldBytes::~HeldBytes() { Release(); }

void HeldBytes::Release() {
    if (budget_) budget_->Give(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

bool ByteBudget::Take(int64_t bytes, HeldBytes* share) {
    // The old claim is returned first, so re-taking counts only the new amount.
    share->Release();
    if (bytes < 0) bytes = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked as held_ > most_ - bytes so the sum cannot overflow: with most 100, held 60, taking
    // 50 fails since 60 > 50.
    if (held_ > 0 && (bytes > most_ || held_ > most_ - bytes)) return false;
    held_ += bytes;
    share->budget_ = this;
    share->bytes_ = bytes;
    return true;
}

int64_t ByteBudget::held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

void ByteBudget::Give(int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= bytes;
}

}  // namespace cef_port
