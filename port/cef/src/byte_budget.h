// A budget of bytes that several owners draw on, each owner holding its share as an object
// that gives the bytes back when it goes, whatever way it goes.
#pragma once

#include <cstdint>
#include <mutex>

namespace cef_port {

class ByteBudget;

// Bytes taken from a budget. Moving it moves the claim; destroying it gives them back.
class HeldBytes {
public:
    HeldBytes() = default;
    HeldBytes(HeldBytes&& other) noexcept;
    HeldBytes& operator=(HeldBytes&& other) noexcept;
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;
    ~HeldBytes();

    // Gives the bytes back now.
    void Release();

private:
    friend class ByteBudget;
    ByteBudget* budget_ = nullptr;
    int64_t bytes_ = 0;
};

// Must outlive every share drawn on it.
class ByteBudget {
public:
    explicit ByteBudget(int64_t most) : most_(most) {}
    ByteBudget(const ByteBudget&) = delete;
    ByteBudget& operator=(const ByteBudget&) = delete;

    // Takes bytes into share (which gives back what it held first) when they fit beside what
    // is held already, or when nothing is held: one owner alone may take any amount, so that
    // a single large body always goes. False, and share empty, when they do not fit.
    bool Take(int64_t bytes, HeldBytes* share);
    int64_t held() const;

private:
    friend class HeldBytes;
    void Give(int64_t bytes);

    mutable std::mutex mutex_;
    const int64_t most_;
    int64_t held_ = 0;
};

}  // namespace cef_port
