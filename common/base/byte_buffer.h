#pragma once
// QivMem, a byte buffer in one allocation, freed by its owner. An empty buffer has no
// allocation and size 0.

#include <cstdint>
#include <cstring>
#include <memory>

class QivMem {
public:
    QivMem() = default;
    QivMem(QivMem&&) noexcept = default;
    QivMem& operator=(QivMem&&) noexcept = default;
    QivMem(const QivMem&) = delete;
    QivMem& operator=(const QivMem&) = delete;

    // Replaces the contents with n bytes of undefined value (none for n <= 0).
    void Allocate(int64_t n) {
        Clear();
        if (n > 0) {
            data_.reset(new uint8_t[size_t(n)]);
            size_ = n;
        }
    }
    // Replaces the contents with a copy of n bytes.
    void Assign(const void* bytes, int64_t n) {
        Allocate(n);
        if (size_ > 0) std::memcpy(data_.get(), bytes, size_t(size_));
    }
    void Clear() {
        data_.reset();
        size_ = 0;
    }
    // Hands the allocation over (null for none); the buffer is left empty.
    std::unique_ptr<uint8_t[]> Release() {
        size_ = 0;
        return std::move(data_);
    }

    uint8_t* Data() { return data_.get(); }
    const uint8_t* Data() const { return data_.get(); }
    int64_t Size() const { return size_; }
    bool IsEmpty() const { return size_ == 0; }

private:
    std::unique_ptr<uint8_t[]> data_;
    int64_t size_ = 0;
};
