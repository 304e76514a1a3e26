#include "web/body_buffer.h"

#include <sys/mman.h>

#include <cstring>
#include <utility>

namespace tollenby {

BodyBuffer::~BodyBuffer() {
    Release();
}

void BodyBuffer::Release() {
    if (mapped_ != nullptr) ::munmap(mapped_, mappedSize_);
    mapped_ = nullptr;
    mappedSize_ = 0;
}

bool BodyBuffer::Append(std::string_view bytes) {
    if (bytes.size() > cap_ - size_) return false;
    if (bytes.empty()) return true;
    if (mapped_ == nullptr && !useFallback_ && size_ + bytes.size() > kSmallBodyBytes) {
        // Address space only: MAP_NORESERVE commits nothing, and untouched pages take no memory.
        void* reserved =
            ::mmap(nullptr, cap_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (reserved == MAP_FAILED) {
            useFallback_ = true;
        } else {
            mapped_ = static_cast<char*>(reserved);
            mappedSize_ = cap_;
            std::memcpy(mapped_, small_.data(), small_.size());
            std::string().swap(small_);
        }
    }
    if (mapped_ != nullptr) {
        std::memcpy(mapped_ + size_, bytes.data(), bytes.size());
    } else {
        small_.append(bytes);
    }
    size_ += bytes.size();
    return true;
}

std::string BodyBuffer::Take() {
    std::string body = mapped_ != nullptr ? std::string(mapped_, size_) : std::exchange(small_, {});
    Release();
    size_ = 0;
    useFallback_ = false;
    return body;
}

}  // namespace tollenby
