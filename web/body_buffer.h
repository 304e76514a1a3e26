// Internal to web/: where one transfer's body is received.
//
// A body of up to kSmallBodyBytes (every page and image of an ordinary run) grows in a string of its own,
// which is handed over as it is. A larger one moves once into a reservation of address space as large as
// its cap and grows there, so it is kept once while it arrives: no growth step copies it into a larger
// block (which held the old and the new block at once), and the memory of a body over its cap, or of a
// failed transfer, goes back to the system as soon as the transfer ends. Only the pages actually written
// take memory. The reservation is not made for small bodies because mapping and unmapping it for every
// request costs more processor time than the whole page's transfer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tollenby {

// Past this size a body moves into its reservation.
inline constexpr std::size_t kSmallBodyBytes = 256 * 1024;

class BodyBuffer {
  public:
    explicit BodyBuffer(std::size_t cap) : cap_(cap) {}
    ~BodyBuffer();
    BodyBuffer(const BodyBuffer&) = delete;
    BodyBuffer& operator=(const BodyBuffer&) = delete;

    // Appends the bytes; false, with nothing appended, when they would take the body past its cap.
    bool Append(std::string_view bytes);
    std::size_t size() const { return size_; }
    // The body as one string; the buffer is empty and released afterwards.
    std::string Take();

  private:
    void Release();

    std::size_t cap_;
    std::size_t size_ = 0;
    char* mapped_ = nullptr;  // the reservation, made when the body outgrows small_
    std::size_t mappedSize_ = 0;
    // The body while it is small, and for good when no reservation could be made.
    std::string small_;
    bool useFallback_ = false;
};

}  // namespace tollenby
